#pragma once
// The error texts the controller's calls answer the pages with, beside the
// account codes (AccountErrorCodes.h), the shared codes (ErrorCodes.h) and
// the launch error kinds (LaunchErrors). The pages turn each into a
// sentence; `everyErrorText` lists one sample of every form, so that a text
// added here without a sentence is found. Plain constants; any thread.

#include <cstdint>
#include <string>
#include <vector>

namespace controller::error_texts {

// Skins and capes.
inline constexpr const char* kNoSelectedUser = "No selected user";
inline constexpr const char* kEmptyProfileId = "Profile id was empty";
inline constexpr const char* kInvalidProfileId = "Invalid profile id";
inline constexpr const char* kSkinsRequestFailed = "SKINS_REQUEST_FAILED";
inline constexpr const char* kCapesRequestFailed = "CAPES_REQUEST_FAILED";
inline constexpr const char* kMissingQueue = "Missing NetQueue!!";
inline constexpr const char* kCapeListUnreadable = "Failed to deserialize profile cape list";
inline constexpr const char* kInvalidSkinImage = "Invalid skin image";
inline constexpr const char* kUploadSkinFailed = "Failed to upload skin";
inline constexpr const char* kSetCapeFailed = "Failed to set cape";
inline constexpr const char* kNoSkinManager = "No skin manager";
// A remembered failure: "Cached: " and the failure's own text.
std::string cached(const std::string& text);
std::string capesOfProfileFailed(const std::string& profileId);
std::string capeFailed(const std::string& capeId);
std::string noSuchCustomSkin(const std::string& id);
// "<what>: Missing NetQueue!!"
std::string withoutQueue(const char* what);

// Products and their downloads.
inline constexpr const char* kLaunchProductFailed = "Failed to launch product";
inline constexpr const char* kInstallProductFailed = "Failed to install product";
inline constexpr const char* kRemoveProductFailed = "Failed to remove product";
inline constexpr const char* kUpdateProductInfoFailed = "Failed to update product info";
inline constexpr const char* kRepairProductFailed = "Failed to repair product";
inline constexpr const char* kPauseDownloadFailed = "Failed to pause product download";
inline constexpr const char* kResumeDownloadFailed = "Failed to resume product download";
inline constexpr const char* kCancelDownloadFailed = "Failed to cancel product download";
inline constexpr const char* kNoSuchDownload = "Fail";
// Given by the product instance: a request overtaken by a newer one of the
// same kind, a release lookup that failed, a removal that did not finish.
inline constexpr const char* kRequestSuperseded = "Failed";
inline constexpr const char* kUpdatingInfoFailed = "UpdatingInfo error";
inline constexpr const char* kRemoveFailed = "RemoveProduct error";
// A request replaced by one for another state before it was taken:
// "superseded by <state>".
std::string supersededBy(const std::string& state);
// A removal or repair while the product's game runs.
inline constexpr const char* kCloseTheGameFirst = "close the game first";
// A pause, resume or cancel the installation ended before taking.
inline constexpr const char* kInstallationEnded =
    "The installation had ended before it could take the request";
// The library folder must be an existing folder.
inline constexpr const char* kLibraryFolderMissing = "LIBRARY_FOLDER_MISSING";
inline constexpr const char* kLibraryFolderNotAFolder = "LIBRARY_FOLDER_NOT_A_FOLDER";

// Configurations, instances and files.
inline constexpr const char* kNoJavaGame = "No Java game controller";
inline constexpr const char* kUnableToOpenDirectory = "UNABLE_TO_OPEN_DIRECTORY";
inline constexpr const char* kUnableToOpenFile = "UNABLE_TO_OPEN_FILE";
inline constexpr const char* kNotRemovable =
    "Removing instances is only allowed if it has failed to launch, update or install or if it "
    "has crashed";
std::string invalidFileExtension(const std::string& extension);
std::string noSuchConfiguration(const std::string& id);
std::string noSuchGameInstance(std::uint32_t id);

// The Xbox sign-in.
inline constexpr const char* kXalSignInFailed = "Failed to sign in";

// One sample of every text above, the variable ones with a sample detail.
std::vector<std::string> everyErrorText();

}  // namespace controller::error_texts
