#pragma once
// The page bridge's view of the controller's method table: finds a method by
// name, runs it for a page with the page's JSON parameter text and turns the
// outcome into the text the page receives (the result record's JSON, empty
// for a method without one, or the error text). Also describes the table for
// the web processes, which build the page wrappers from that description.
//
// Threads: the index is built in the constructor and only read afterwards,
// so every member may be called from any thread. A synchronous method runs
// on the caller's thread; an asynchronous one is awaited on a task of the
// controller's task runner, so teardown waits for it. The table and the task
// runner belong to the owner kept here, which outlives the interface.

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "launcher/cef_ui/bindings/InterfaceMethods.h"
#include "launcher/core/controller/MethodResult.h"
#include "launcher/core/controller/MethodTable.h"
#include "launcher/core/controller/TaskRunner.h"

namespace controller {
class LauncherController;
}

namespace bridge {

class ControllerInterface {
public:
    using Entry = controller::MethodTable::Entry;
    using TextResult = controller::MethodResult<std::string>;

    explicit ControllerInterface(std::shared_ptr<controller::LauncherController> controller);
    // Over any table: `owner` keeps the table and the runner alive.
    ControllerInterface(std::shared_ptr<const void> owner, const controller::MethodTable& table,
                        controller::TaskRunner& tasks);

    // Null when the table has no such method.
    const Entry* findMethod(std::string_view name) const;

    // Both require a name that findMethod knows. The parameter text is read
    // only for a method with a parameter record.
    TextResult runSyncMethod(std::string_view name, std::string_view parameterText) const;
    std::future<TextResult> runAsyncMethod(std::string_view name,
                                           std::string_view parameterText) const;
    // Waits for the method's future and writes its answer; an exception that
    // leaves the future becomes a failure with its text.
    static TextResult runMethod(
        const Entry& entry, std::future<controller::MethodResult<reflection::StructPtr>>& future);

    // Runs `reply` with the answer once it is ready, on a task of the
    // controller's runner; an answer that ends in an exception, or a runner
    // that stops first, is replied as a failure with its text.
    void replyWhenReady(std::future<TextResult> answer,
                        std::function<void(TextResult)> reply) const;

    // The methods as the web processes receive them (table order).
    InterfaceMethods describeMethods() const;
    std::string generateJsBindings(std::string_view objectName) const;

private:
    std::shared_ptr<const void> owner_;
    const controller::MethodTable& table_;
    controller::TaskRunner& tasks_;
    std::unordered_map<std::string_view, const Entry*> index_;
};

// The text of a failed call whose name no table holds.
inline constexpr const char* kUnknownMethodText = "Unknown method";

}  // namespace bridge
