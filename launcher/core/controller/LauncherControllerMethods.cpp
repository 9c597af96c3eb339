/*
 * Ties the method names the pages call to the controller's member functions. The full name list is
 * the same for every launcher type, while registerMethods() binds the common methods and then only
 * the groups the current type serves. Comparing the two tells a method this launcher lacks from a
 * name that no launcher has. The list and the bindings are separate, so a new method has to be
 * added to both.
 */
#include "common/src/reflection/Reflection.h"
#include "launcher/core/controller/LauncherController.h"
#include "launcher/core/controller/LauncherType.h"
#include "launcher/core/controller/MethodBinding.h"
#include "launcher/core/model/SecurityChallenge.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace controller {

namespace {

// Every method of every launcher type, in table order: the common ones, the
// Java game's launcher's, then the second game's launcher's.
const std::vector<std::string_view> everyMethod = {
    "checkForUpdates",
    "openDirectory",
    "openFile",
    "extractFile",
    "clearInstance",
    "showLog",
    "closeMainWindow",
    "dumpState",
    "getStore",
    "setStore",
    "clearStore",
    "login",
    "reconnect",
    "setSelectedUser",
    "setSelectedUserProfile",
    "logout",
    "getSecurityQuestions",
    "validateSecurityQuestions",
    "createConfiguration",
    "duplicateConfiguration",
    "deleteConfiguration",
    "updateConfiguration",
    "downloadConfiguration",
    "updateSettings",
    "requestFullVersionInfo",
    "getCapes",
    "saveSkin",
    "deleteSkin",
    "getActiveSkin",
    "activateSkin",
    "isQuellmarLauncherInstalled",
    "runQuellmarLauncher",
    "getInitialXalUserData",
    "xalSignIn",
    "xalSignOut",
    "launchProduct",
    "installProduct",
    "removeProduct",
    "updateProductInfo",
    "repairProduct",
    "pauseDownload",
    "resumeDownload",
    "cancelDownload",
    "setProductLibraryDir",
    "setLocale",
    "setChannel",
};

}  // namespace

// The list is a namespace-scope object filled at program start, so static initializers in other
// source files must not call this. The views point at string literals and stay valid for the whole
// run.
const std::vector<std::string_view>& LauncherController::allMethodNames() {
    return everyMethod;
}

// An exact, case-sensitive search that ignores the launcher type: "login" is known even where the
// Java group is not bound, and "Login" is not known anywhere.
bool LauncherController::isKnownMethod(std::string_view name) {
    return std::find(everyMethod.begin(), everyMethod.end(), name) != everyMethod.end();
}

// Called from the constructor bodies, when all members exist. That matters because each binding is
// given *this and tasks_, and tasks_ is the last member to be built.
void LauncherController::registerMethods() {
    using C = LauncherController;
    MethodTable& t = methodTable_;
    // The operation parameter is generic because the member functions differ in parameters and
    // result; those returning a MethodResult at once and those returning a future go through the
    // same call. The compiler does not check the name against the function, so a misspelt one
    // leaves the method unreachable under its real name.
    auto bind = [&](const char* name, auto operation) {
        bindMethod(t, name, *this, operation, tasks_);
    };

    // These are bound for every launcher type and also in an inactive controller.
    bind("checkForUpdates", &C::checkForUpdates);
    bind("openDirectory", &C::openDirectory);
    bind("openFile", &C::openFile);
    bind("extractFile", &C::extractFile);
    bind("clearInstance", &C::clearInstance);
    bind("showLog", &C::showLog);
    bind("closeMainWindow", &C::closeMainWindow);
    bind("dumpState", &C::dumpState);
    bind("getStore", &C::getStore);
    bind("setStore", &C::setStore);
    bind("clearStore", &C::clearStore);

    const std::int32_t type = getLauncherType();
    // Only the type decides here, not active_. An inactive controller thus has entries whose
    // managers were never created, and an entry in the table is no proof that its service exists.
    if (servesJavaGame(type)) {
        bind("login", &C::login);
        bind("reconnect", &C::reconnect);
        bind("setSelectedUser", &C::setSelectedUser);
        bind("setSelectedUserProfile", &C::setSelectedUserProfile);
        bind("logout", &C::logout);
        bind("getSecurityQuestions", &C::getSecurityQuestions);
        bind("validateSecurityQuestions", &C::validateSecurityQuestions);
        bind("createConfiguration", &C::createConfiguration);
        bind("duplicateConfiguration", &C::duplicateConfiguration);
        bind("deleteConfiguration", &C::deleteConfiguration);
        bind("updateConfiguration", &C::updateConfiguration);
        bind("downloadConfiguration", &C::downloadConfiguration);
        bind("updateSettings", &C::updateSettings);
        bind("requestFullVersionInfo", &C::requestFullVersionInfo);
        bind("getCapes", &C::getCapes);
        bind("saveSkin", &C::saveSkin);
        bind("deleteSkin", &C::deleteSkin);
        bind("getActiveSkin", &C::getActiveSkin);
        bind("activateSkin", &C::activateSkin);
        // These two belong to the Java group although they name the second game: they deal with
        // that game's separately installed launcher, not with the products managed by the group
        // below.
        bind("isQuellmarLauncherInstalled", &C::isQuellmarLauncherInstalled);
        bind("runQuellmarLauncher", &C::runQuellmarLauncher);
    }
    // Not an else branch: a type that serves both games gets this group in addition to the Java
    // one.
    if (servesQuellmar(type)) {
        bind("getInitialXalUserData", &C::getInitialXalUserData);
        bind("xalSignIn", &C::xalSignIn);
        bind("xalSignOut", &C::xalSignOut);
        bind("launchProduct", &C::launchProduct);
        bind("installProduct", &C::installProduct);
        bind("removeProduct", &C::removeProduct);
        bind("updateProductInfo", &C::updateProductInfo);
        bind("repairProduct", &C::repairProduct);
        bind("pauseDownload", &C::pauseDownload);
        bind("resumeDownload", &C::resumeDownload);
        bind("cancelDownload", &C::cancelDownload);
        bind("setProductLibraryDir", &C::setProductLibraryDir);
        bind("setLocale", &C::setLocale);
        bind("setChannel", &C::setChannel);
    }

    // Types the pages' records use inside others, described before any call.
    (void)reflection::typeInfo<std::string>();
    (void)reflection::typeInfo<std::vector<std::string>>();
    (void)reflection::typeInfo<std::map<std::string, std::vector<std::string>>>();
    (void)binding::recordType<SecurityChallenge>();
    (void)binding::recordType<SecurityAnswerRef>();
    (void)binding::recordType<SecurityQuestion>();
}

}  // namespace controller
