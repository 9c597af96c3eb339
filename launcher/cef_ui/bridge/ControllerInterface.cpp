/*
 * Looks a method up by name, reads the page's JSON into a fresh parameter record, calls the
 * table's function and turns the outcome into one text or one error. The synchronous path does
 * this in a single call. The asynchronous path starts the operation on the caller's thread and
 * leaves the waiting to a runner task, which finishes through runMethod; replyWhenReady then
 * chains the page's answer onto that future. Exceptions from the called functions are caught and
 * become failure texts, so a page gets an answer for them too.
 */
#include "launcher/cef_ui/bridge/ControllerInterface.h"

#include <algorithm>
#include <exception>

#include "common/src/reflection/JsonText.h"
#include "common/src/reflection/Reflection.h"
#include "common/src/utils/logging/Log.h"
#include "launcher/cef_ui/bindings/LauncherObjectText.h"
#include "launcher/core/controller/LauncherController.h"
#include "launcher/core/controller/MethodCall.h"

namespace bridge {
namespace {

using TextResult = ControllerInterface::TextResult;

// Wraps an outcome that is already known in a finished future, so that early failures of
// runAsyncMethod reach the caller in the same form as a real wait.
std::future<TextResult> ready(TextResult result) {
    std::promise<TextResult> promise;
    promise.set_value(std::move(result));
    return promise.get_future();
}

std::string recordText(const reflection::TypeInfo& type,
                       const reflection::ReflectedStruct* record) {
    return reflection::writeJsonText(reflection::toJson(type, record));
}

// The parameters read into `record`; false when reading failed (the errors
// are logged and reported by the reader).
bool readParameters(const ControllerInterface::Entry& entry, std::string_view text,
                    reflection::StructPtr& record, const std::string& failureText) {
    // The reader returns an error when it fails and nothing when it succeeds, hence the negation.
    return !controller::readParameters(entry, text, record.object(), failureText).has_value();
}

// Rethrows to find out the type: a std::exception gives its own text, and a thrown value of
// another type, such as an int, gives the fixed one.
std::string exceptionText(std::exception_ptr thrown) {
    try {
        std::rethrow_exception(std::move(thrown));
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

}  // namespace

ControllerInterface::ControllerInterface(std::shared_ptr<controller::LauncherController> controller)
    : ControllerInterface(controller, controller->methodTable(), controller->tasks()) {}

ControllerInterface::ControllerInterface(std::shared_ptr<const void> owner,
                                         const controller::MethodTable& table,
                                         controller::TaskRunner& tasks)
    : owner_(std::move(owner)), table_(table), tasks_(tasks) {
    for (const auto& [name, entry] : table_) {
        // The index keeps views of the table's names and pointers to its entries, so the table
        // must not drop or move entries while this object lives. If a name came twice, emplace
        // would keep the first.
        index_.emplace(name, &entry);
    }
}

const ControllerInterface::Entry* ControllerInterface::findMethod(std::string_view name) const {
    auto found = index_.find(name);
    return found != index_.end() ? found->second : nullptr;
}

TextResult ControllerInterface::runSyncMethod(std::string_view name,
                                              std::string_view parameterText) const {
    const Entry* entry = findMethod(name);
    if (entry == nullptr) {
        return TextResult::failure(kUnknownMethodText);
    }
    reflection::StructPtr parameters;
    reflection::StructPtr result;
    if (entry->hasParams()) {
        parameters = reflection::StructPtr(*entry->parameterType);
    }
    if (entry->hasResult()) {
        result = reflection::StructPtr(*entry->resultType);
    }
    LOG_INFO(messaging) << "Running method " << entry->name;
    if (entry->hasParams()) {
        std::string failureText =
            std::string("Failed to parse parameters to run method '") + entry->name + "'";
        if (!readParameters(*entry, parameterText, parameters, failureText)) {
            // The page learns just which method refused its parameters; the function is not called
            // with a half-read record.
            return TextResult::failure(failureText);
        }
    }
    std::optional<std::string> error;
    try {
        // A method can fail in two ways, by filling `error` or by throwing. Both end as a failure,
        // and whatever was written to the result record by then is dropped.
        entry->syncFunction(parameters.object(), result.object(), error);
    } catch (...) {
        std::string text = exceptionText(std::current_exception());
        LOG_ERROR(messaging) << "Method " << entry->name << " failed: " << text;
        return TextResult::failure(text);
    }
    if (error) {
        return TextResult::failure(*error);
    }
    if (entry->hasResult()) {
        return TextResult::success(recordText(*entry->resultType, result.object()));
    }
    return TextResult::success(std::string());
}

std::future<TextResult> ControllerInterface::runAsyncMethod(std::string_view name,
                                                            std::string_view parameterText) const {
    const Entry* entry = findMethod(name);
    if (entry == nullptr) {
        return ready(TextResult::failure(kUnknownMethodText));
    }
    reflection::StructPtr parameters;
    if (entry->hasParams()) {
        parameters = reflection::StructPtr(*entry->parameterType);
    }
    LOG_INFO(messaging) << "Running async method " << entry->name;
    if (entry->hasParams()) {
        std::string failureText =
            std::string("Failed to parse parameters to async run method '") + entry->name + "'";
        if (!readParameters(*entry, parameterText, parameters, failureText)) {
            return ready(TextResult::failure(failureText));
        }
    }
    std::future<controller::MethodResult<reflection::StructPtr>> pending;
    try {
        // Called on the caller's thread, so work done before the future is returned delays that
        // thread. An exception thrown here has no future to travel in and is answered at once.
        pending = entry->asyncFunction(parameters.object());
    } catch (...) {
        std::string text = exceptionText(std::current_exception());
        LOG_ERROR(messaging) << "Method " << entry->name << " failed: " << text;
        return ready(TextResult::failure(text));
    }
    // The task keeps the parameter record: the operation may still read it.
    auto answer = tasks_.run([entry, parameters = std::move(parameters),
                              pending = std::move(pending)](std::stop_token stop) mutable {
        // False means the runner is stopping while the operation is unfinished; calling get() then
        // would block the teardown.
        if (!controller::TaskRunner::waitReadyOrStopped(pending, stop)) {
            return TextResult::failure(controller::TaskRunnerClosed().what());
        }
        return runMethod(*entry, pending);
    });
    return answer;
}

TextResult ControllerInterface::runMethod(
    const Entry& entry, std::future<controller::MethodResult<reflection::StructPtr>>& future) {
    try {
        controller::MethodResult<reflection::StructPtr> outcome = future.get();
        if (outcome.failed()) {
            return TextResult::failure(*outcome.error());
        }
        // A missing result record is not an error: the method succeeded, and the page receives the
        // empty text.
        if (entry.hasResult() && outcome.value() && outcome.value()->object() != nullptr) {
            return TextResult::success(recordText(*entry.resultType, outcome.value()->object()));
        }
        return TextResult::success(std::string());
    } catch (...) {
        std::string text = exceptionText(std::current_exception());
        LOG_ERROR(messaging) << "Method " << entry.name << " failed: " << text;
        return TextResult::failure(text);
    }
}

void ControllerInterface::replyWhenReady(std::future<TextResult> answer,
                                         std::function<void(TextResult)> reply) const {
    tasks_.then(std::move(answer), [reply = std::move(reply)](std::future<TextResult> ready) {
        // The runner can hand over an unfinished future when it stops. A wait of zero seconds
        // tests for that without blocking, where get() would wait for the result.
        if (ready.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            reply(TextResult::failure(controller::TaskRunnerClosed().what()));
            return;
        }
        try {
            reply(ready.get());
        } catch (...) {
            reply(TextResult::failure(exceptionText(std::current_exception())));
        }
    });
}

InterfaceMethods ControllerInterface::describeMethods() const {
    InterfaceMethods methods;
    for (const auto& [name, entry] : table_) {
        InterfaceMethod method;
        method.name = std::string(name);
        method.hasParams = entry.hasParams();
        // Without struct information the method is still described as taking parameters, but with
        // an empty key list.
        if (method.hasParams && entry.parameterType->structInfo() != nullptr) {
            std::vector<const reflection::FieldInfo*> fields;
            for (const auto& field : entry.parameterType->structInfo()->fields) {
                fields.push_back(&field);
            }
            // Orders the keys by the fields' place in the record, not by their order in the type
            // information: fields listed as b at offset 8 and a at offset 0 give a, b. Pointers
            // are sorted because the shared field list is const.
            std::stable_sort(fields.begin(), fields.end(),
                             [](const auto* a, const auto* b) { return a->offset < b->offset; });
            for (const auto* field : fields) {
                method.parameterKeys.push_back(field->key);
            }
        }
        methods.push_back(std::move(method));
    }
    return methods;
}

std::string ControllerInterface::generateJsBindings(std::string_view objectName) const {
    // The qualifier is needed: inside the class the plain name finds this member, which hides the
    // free function.
    return bridge::generateJsBindings(describeMethods(), objectName);
}

}  // namespace bridge
