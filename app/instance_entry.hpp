#pragma once
// The steps of a start before any Qt object exists: review mode, the
// single-instance check, the private folder and the lock. Another instance
// holding the lock ends a start silently, with status 0; a folder or lock
// another user could have placed (platform/private_folder.hpp) ends it with
// a message, with status 1: it would otherwise keep the application from
// ever starting, without a word.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/private_folder.hpp"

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

// Opens the folder by the rules of every private folder, made with the
// folders above it (mode 0700) when missing; one that others could enter
// is closed to them. The problem, with what is wrong where, otherwise.
platform::PrivateFolder openInstanceFolder(const std::filesystem::path& folder);

struct InstanceLock {
  enum class Outcome { taken, held, refused };
  Outcome outcome = Outcome::refused;
  std::string reason;  // refused: what is wrong with the lock file ("is a link")
};

// Opens `name` (frontend.lock unless said) in the opened instance folder
// `folder` (read-write, created 0600, never through a symbolic link, a
// file of this user's alone, closed on exec) and takes its exclusive lock
// without waiting. The descriptor goes to `ownerFD` (-1 when refused) and
// is never closed here: a held lock lasts until the process ends. Held
// when another process holds the lock.
InstanceLock takeInstanceLock(int folder, int& ownerFD, std::string_view name = kLockFileName);

}  // namespace zyl::app
