/*
 * Forwards start-up to the once-per-process fill of the curl table.
 */
#include "common/src/net/InitNetworking.h"

#include "common/src/net/HttpLibraryTable.h"

namespace vantor::net {

bool initNetworking() {
    return startHttpLibraryTable();
}

}  // namespace vantor::net
