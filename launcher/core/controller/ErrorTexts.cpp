/*
 * Builds the error texts that carry a detail, by joining fixed words with an id, an extension, a
 * number or a state, and lists a sample of the texts for checking. The functions keep no state and
 * return new strings, so the wording around the detail is the part that readers of these texts can
 * rely on.
 */
#include "launcher/core/controller/ErrorTexts.h"

namespace controller::error_texts {

// cached(kSkinsRequestFailed) gives "Cached: SKINS_REQUEST_FAILED"; the inner text stays whole
// behind the prefix.
std::string cached(const std::string& text) {
    return "Cached: " + text;
}

std::string capesOfProfileFailed(const std::string& profileId) {
    return "Failed to retrieve capes for profile: " + profileId;
}

std::string capeFailed(const std::string& capeId) {
    return "Failed to retrieve cape: " + capeId;
}

std::string noSuchCustomSkin(const std::string& id) {
    return "Can't delete custom skin '" + id + "', it doesn't exist";
}

// The conversion to std::string comes first because two plain character pointers cannot be added;
// what must therefore not be null. For kSetCapeFailed the result is "Failed to set cape: Missing
// NetQueue!!".
std::string withoutQueue(const char* what) {
    return std::string(what) + ": " + kMissingQueue;
}

std::string invalidFileExtension(const std::string& extension) {
    return "INVALID_FILE_EXTENSION(" + extension + ")";
}

std::string noSuchConfiguration(const std::string& id) {
    return "No such configuration: " + id;
}

std::string noSuchGameInstance(std::uint32_t id) {
    return "No such game instance: " + std::to_string(id);
}

std::string supersededBy(const std::string& state) {
    return "superseded by " + state;
}

// The list is kept by hand, so a new constant or function must be added here as well. Functions
// are called with made-up details, for example ".exe" giving "INVALID_FILE_EXTENSION(.exe)", and a
// text used both alone and inside a wrapper appears once for each form.
std::vector<std::string> everyErrorText() {
    return {kNoSelectedUser,
            kEmptyProfileId,
            kInvalidProfileId,
            kSkinsRequestFailed,
            kCapesRequestFailed,
            kMissingQueue,
            kCapeListUnreadable,
            kInvalidSkinImage,
            kUploadSkinFailed,
            kSetCapeFailed,
            kNoSkinManager,
            cached(kSkinsRequestFailed),
            capesOfProfileFailed("0123456789abcdef0123456789abcdef"),
            capeFailed("cape-1"),
            noSuchCustomSkin("skin_1"),
            withoutQueue(kSetCapeFailed),
            withoutQueue(kUploadSkinFailed),
            kLaunchProductFailed,
            kInstallProductFailed,
            kRemoveProductFailed,
            kUpdateProductInfoFailed,
            kRepairProductFailed,
            kPauseDownloadFailed,
            kResumeDownloadFailed,
            kCancelDownloadFailed,
            kNoSuchDownload,
            kRequestSuperseded,
            kUpdatingInfoFailed,
            kRemoveFailed,
            supersededBy("CancelInstall"),
            kCloseTheGameFirst,
            kInstallationEnded,
            kLibraryFolderMissing,
            kLibraryFolderNotAFolder,
            kNoJavaGame,
            kUnableToOpenDirectory,
            kUnableToOpenFile,
            kNotRemovable,
            invalidFileExtension(".exe"),
            noSuchConfiguration("a1b2"),
            noSuchGameInstance(3),
            kXalSignInFailed};
}

}  // namespace controller::error_texts
