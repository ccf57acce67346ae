#include "smart-bridge/account/device_state_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/private_folder.hpp"
#include "platform/unique_fd.hpp"
#include "smart-bridge/contract/internet_error.hpp"
#include "smart-bridge/records/file_bytes.hpp"
#include "smart-bridge/records/validators.hpp"

namespace zyl::internet {

namespace fs = std::filesystem;
using platform::Json;

namespace {

// A folder of this user's alone (platform/private_folder.hpp): what another
// user could have placed on the way is an authentication error, like a link
// in the file's place.
platform::PrivateFolder stateFolder(const fs::path& path, bool create) {
  return platform::openPrivateFolder(path.has_parent_path() ? path.parent_path() : fs::path("."), {.create = create});
}

bool isLink(int folder, const std::string& name) {
  struct stat status {};
  return ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
}

// The whole file, bounded, when it is this user's alone.
Bytes privateBytes(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0 || status.st_size < 0 || static_cast<std::uint64_t>(status.st_size) > kFileBytes ||
      (status.st_mode & 0077) != 0)
    throw Error(true);
  return bounded_bytes(fd);
}

}  // namespace

Json load_device_state(const fs::path& path, Role role) {
  const auto folder = stateFolder(path, false);
  if (folder.problem == platform::PrivateFolder::Problem::missing) return nullptr;
  if (!folder) throw Error(true);
  const std::string name = path.filename().string();
  const platform::UniqueFd file = platform::openPrivateFile(folder.fd.get(), name, O_RDONLY);
  if (!file) {
    if (errno == ENOENT) return nullptr;
    // A link to nothing is nothing; to something it is refused.
    struct stat target {};
    if (errno == ELOOP && ::fstatat(folder.fd.get(), name.c_str(), &target, 0) != 0 && errno == ENOENT) return nullptr;
    throw Error(true);
  }
  const Bytes bytes = privateBytes(file.get());
  Json state = platform::parseJson(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!state.is_object() || state.size() != 5) throw Error(true);
  if (bounded(state, "role", 160) != role_name(role)) throw Error(true);
  if (!uuid(bounded(state, "device_id", 160))) throw Error(true);
  if (!state.at("host_enabled").is_boolean()) throw Error(true);
  if (bounded(state, "fingerprint", 64).size() != 64) throw Error(true);
  bounded(state, "native_id", 128);
  return state;
}

void write_device_state(const fs::path& path, const Json& state) {
  const auto folder = stateFolder(path, true);
  if (folder.problem == platform::PrivateFolder::Problem::unsafe) throw Error(true);
  if (!folder) throw platform::PrivateFolderError(folder.problem, folder.reason);
  const std::string name = path.filename().string();
  if (isLink(folder.fd.get(), name)) throw Error(true);
  const std::string text = platform::writeJsonSorted(state);
  try {
    platform::replacePrivateFile(folder.fd.get(), name, text, 0600);
  } catch (const std::system_error&) {
    throw Error(false);
  }
}

}  // namespace zyl::internet
