#pragma once
// The edits of the launch configurations in the configurations store that the
// pages ask for, and the creation of the default configurations. Every edit
// takes the store's write access for its whole length and marks it changed at
// once, so its listeners (which save the profiles file) run once per edit, also
// after a failure. Results are copies.
//
// Threads: any thread; the store's write access serialises the edits.

#include "launcher/core/model/JavaConfiguration.h"

#include <optional>
#include <string>
#include <utility>

namespace controller {

template <typename T>
struct EditResult {
    bool error = false;
    std::string errorText;
    std::optional<T> value;

    static EditResult failure(std::string text) { return {true, std::move(text), std::nullopt}; }
    static EditResult success(T v) { return {false, {}, std::move(v)}; }
};

struct IdentifiedConfiguration {
    std::string id;
    model::tarvelund_java::TarvelundJavaConfiguration configuration;
};

class ConfigurationStore {
public:
    // Never fails; "created" is now, "lastUsed" too when the configuration has none.
    IdentifiedConfiguration createConfiguration(
        const model::tarvelund_java::TarvelundJavaConfiguration& configuration);
    // The copy is named "<name> (n)" with the smallest free n from 2.
    EditResult<IdentifiedConfiguration> duplicateConfiguration(const std::string& id);
    EditResult<std::string> deleteConfiguration(const std::string& id);
    // Replaces every field, "created" and "lastUsed" included.
    EditResult<std::string> updateConfiguration(
        const std::string& id,
        const model::tarvelund_java::TarvelundJavaConfiguration& configuration);
};

}  // namespace controller
