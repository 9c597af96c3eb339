#pragma once
// Runs one method of a table for a caller that speaks JSON text, as the UI
// bridge does: reads the parameter text into the method's parameter record,
// runs the method and writes its result record as JSON text (empty text for a
// method without one). Every failure is an answer, never an exception: a name
// the table lacks, parameters that do not read (the reader's errors are in the
// text), the operation's own error, or an exception that left it.
//
// Threads: the calling thread runs a synchronous method; an asynchronous one is
// awaited on a task of the runner. The table, its owner and the runner must
// outlive the returned future's completion.

#include "launcher/core/controller/MethodResult.h"
#include "launcher/core/controller/MethodTable.h"
#include "launcher/core/controller/TaskRunner.h"

#include <future>
#include <string>
#include <string_view>

namespace controller {

// The answer for a name that is not in the table: names the method as one this
// launcher does not offer when `knownElsewhere`, else as unknown.
std::string missingMethodText(std::string_view name, bool knownElsewhere);

// Reads the parameter text into the record; on failure the text for the page
// ("<failureText>: <path>: <message>; ..."). Unknown keys are logged only.
std::optional<std::string> readParameters(const MethodTable::Entry& entry,
                                          std::string_view parameterJson,
                                          reflection::ReflectedStruct* record,
                                          const std::string& failureText);

// For synchronous entries the returned future is ready when the call returns.
std::future<MethodResult<std::string>> callMethodJson(const MethodTable& table,
                                                      std::string_view name,
                                                      std::string_view parameterJson,
                                                      TaskRunner& tasks,
                                                      bool knownElsewhere = false);

}  // namespace controller
