/*
 * Turns a method name and JSON text into a call on a table entry and the outcome back into text.
 * callMethodJson looks the entry up, builds records from the entry's type descriptors and fills
 * the parameters through readParameters. A synchronous entry then runs to its end on the calling
 * thread, while an asynchronous one is started there and its future is converted on a runner task.
 * Both paths share the helpers that write result and exception text, so the caller sees the same
 * kind of answer from either.
 */
#include "launcher/core/controller/MethodCall.h"

#include "common/src/reflection/Reflection.h"
#include "common/src/utils/logging/Log.h"
#include "common/src/utils/sentry/ReportJsonErrors.h"

#include <exception>
#include <utility>

namespace controller {

namespace {

using TextResult = MethodResult<std::string>;

// The promise ends with this function, but the future keeps the shared state, so the answer can be
// read at once.
std::future<TextResult> ready(TextResult result) {
    std::promise<TextResult> promise;
    promise.set_value(std::move(result));
    return promise.get_future();
}

// Empty text stands for a method without a result type as well as for a missing record.
std::string resultText(const MethodTable::Entry& entry, const reflection::ReflectedStruct* record) {
    if (!entry.hasResult() || record == nullptr) {
        return {};
    }
    return reflection::writeJsonText(reflection::toJson(*entry.resultType, record));
}

// Rethrows the stored exception only to reach its message. A std::exception saying "disk full"
// from method save gives "Method 'save' failed: disk full"; any other thrown type gives the text
// without a reason.
std::string exceptionText(const MethodTable::Entry& entry, std::exception_ptr thrown) {
    std::string text = std::string("Method '") + entry.name + "' failed";
    try {
        std::rethrow_exception(std::move(thrown));
    } catch (const std::exception& e) {
        text += std::string(": ") + e.what();
    } catch (...) {
    }
    LOG_ERROR(messaging) << text;
    return text;
}

}  // namespace

std::string missingMethodText(std::string_view name, bool knownElsewhere) {
    std::string quoted = "'" + std::string(name) + "'";
    std::string text = knownElsewhere ? "Method " + quoted + " is not offered by this launcher"
                                      : "No such method: " + quoted;
    LOG_WARNING(messaging) << text;
    return text;
}

std::optional<std::string> readParameters(const MethodTable::Entry& entry,
                                          std::string_view parameterJson,
                                          reflection::ReflectedStruct* record,
                                          const std::string& failureText) {
    reflection::ErrorContext context(failureText);
    reflection::readJsonText(record, *entry.parameterType, parameterJson, context);
    // A true return means the record can be used, and nullopt here means "no error", so callers
    // treat a present value as the failure.
    if (sentry::reportJsonErrors(context, failureText, 1)) {
        return std::nullopt;
    }
    std::string text = failureText;
    const char* separator = ": ";
    for (const auto& [where, message] : context.errors()) {
        // Unknown keys are left out so that the text names only the errors that matter to the
        // caller.
        if (message == "Unknown key") {
            continue;
        }
        // The separator changes after the first error: errors at a and c with an unknown key
        // between them give "<failureText>: a: <message>; c: <message>".
        text += separator + where + ": " + message;
        separator = "; ";
    }
    return text;
}

std::future<TextResult> callMethodJson(const MethodTable& table, std::string_view name,
                                       std::string_view parameterJson, TaskRunner& tasks,
                                       bool knownElsewhere) {
    const MethodTable::Entry* entry = table.find(name);
    if (entry == nullptr) {
        return ready(TextResult::failure(missingMethodText(name, knownElsewhere)));
    }
    reflection::StructPtr parameters;
    if (entry->hasParams()) {
        parameters = reflection::StructPtr(*entry->parameterType);
    }

    if (!entry->isAsync()) {
        LOG_INFO(messaging) << "Running method " << entry->name;
        if (entry->hasParams()) {
            std::string failureText =
                std::string("Failed to parse parameters to run method '") + entry->name + "'";
            if (auto error =
                    readParameters(*entry, parameterJson, parameters.object(), failureText)) {
                return ready(TextResult::failure(std::move(*error)));
            }
        }
        reflection::StructPtr result;
        if (entry->hasResult()) {
            // Made before the call because the method writes into it; an entry from bindMethod
            // throws if it has a result type and gets a null record.
            result = reflection::StructPtr(*entry->resultType);
        }
        std::optional<std::string> error;
        // The adapters from bindMethod let an operation's exception through, so it is turned into
        // an answer here.
        try {
            entry->syncFunction(parameters.object(), result.object(), error);
        } catch (...) {
            return ready(TextResult::failure(exceptionText(*entry, std::current_exception())));
        }
        // The method's own error wins: the result record is then dropped unread.
        if (error) {
            return ready(TextResult::failure(std::move(*error)));
        }
        return ready(TextResult::success(resultText(*entry, result.object())));
    }

    LOG_INFO(messaging) << "Running async method " << entry->name;
    if (entry->hasParams()) {
        std::string failureText =
            std::string("Failed to parse parameters to async run method '") + entry->name + "'";
        if (auto error = readParameters(*entry, parameterJson, parameters.object(), failureText)) {
            return ready(TextResult::failure(std::move(*error)));
        }
    }
    std::future<MethodResult<reflection::StructPtr>> pending;
    // Starting the operation happens on the calling thread, so it can throw before there is a
    // future to carry the exception.
    try {
        pending = entry->asyncFunction(parameters.object());
    } catch (...) {
        return ready(TextResult::failure(exceptionText(*entry, std::current_exception())));
    }
    if (!tasks.accepting()) {
        return ready(TextResult::failure(TaskRunnerClosed().what()));
    }
    std::future<TextResult> answer =
        tasks.run([entry, pending = std::move(pending)](std::stop_token stop) mutable {
            // False means the runner was stopped before the operation finished; the task then
            // answers with a failure and does not call get().
            if (!TaskRunner::waitReadyOrStopped(pending, stop)) {
                return TextResult::failure(TaskRunnerClosed().what());
            }
            try {
                // get() rethrows an exception the operation stored in its future, hence the try
                // block inside the task as well.
                MethodResult<reflection::StructPtr> outcome = pending.get();
                if (outcome.failed()) {
                    return TextResult::failure(*outcome.error());
                }
                // The outcome owns the record, so the text is written while it is still alive.
                return TextResult::success(resultText(*entry, outcome.value()->object()));
            } catch (...) {
                return TextResult::failure(exceptionText(*entry, std::current_exception()));
            }
        });
    return answer;
}

}  // namespace controller
