#pragma once
// The steps of a start before any Qt object exists: review mode, the
// single-instance check, the private folder and the lock. Every refusal is
// silent and ends the process with status 0.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zyl::app {

inline constexpr std::string_view kApplicationIdentifier = "com.zyl.stream";
inline constexpr std::string_view kReviewIdentifier = "com.zyl.stream.unified.review";
inline constexpr std::string_view kLockFileName = "frontend.lock";
// The mobile client's own lock, beside the application's.
inline constexpr std::string_view kMobileClientLockFileName = "mobile-client.lock";

// The build's identifier (one constant per executable, see
// application_identifier.cpp).
std::string_view applicationIdentifier();

// On for an argument exactly "--ui-review", or for the review build's
// identifier.
bool reviewRequested(const std::vector<std::string>& arguments, std::string_view identifier);

// The instance's private folder: <Application Support>/<identifier>.
std::filesystem::path instanceFolder(const std::filesystem::path& applicationSupport, std::string_view identifier);

// Creates the folder (and the folders above it) with mode 0700; one that
// exists is left as it is. False when it cannot be made.
bool makeInstanceFolder(const std::filesystem::path& folder);

// Opens `name` (frontend.lock unless said) in `folder` (read-write, created 0600, never through
// a symbolic link, closed on exec) and takes its exclusive lock without
// waiting. The descriptor, whatever open() returned, goes to `ownerFD`
// and is never closed here: a held lock lasts until the process ends.
// False when it cannot be opened or another process holds the lock.
bool takeInstanceLock(const std::filesystem::path& folder, int& ownerFD, std::string_view name = kLockFileName);

}  // namespace zyl::app
