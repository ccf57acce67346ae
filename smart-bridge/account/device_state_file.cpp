#include "smart-bridge/account/device_state_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/unique_fd.hpp"
#include "smart-bridge/contract/internet_error.hpp"
#include "smart-bridge/records/file_bytes.hpp"
#include "smart-bridge/records/validators.hpp"

namespace zyl::internet {

namespace fs = std::filesystem;
using platform::Json;

namespace {

bool isLink(const fs::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

void writeAll(int fd, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t done = ::write(fd, text.data() + written, text.size() - written);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) throw Error(false);
    written += static_cast<std::size_t>(done);
  }
}

void syncFolder(const fs::path& folder) {
  platform::UniqueFd directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory) ::fsync(directory.get());
}

}  // namespace

Json load_device_state(const fs::path& path, Role role) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    if (errno == ENOENT) return nullptr;
    throw std::system_error(errno, std::generic_category(), "device state");
  }
  const Bytes bytes = private_file_bytes(path);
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
  const fs::path temporary = fs::path(path.native() + ".tmp");
  if (isLink(path) || isLink(temporary)) throw Error(true);
  const fs::path folder = path.parent_path();
  if (!folder.empty()) fs::create_directories(folder);

  const std::string text = platform::writeJsonSorted(state);
  {
    platform::UniqueFd file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file) {
      if (errno == ELOOP) throw Error(true);
      throw Error(false);
    }
    // A left-over temporary keeps its old mode through O_CREAT.
    if (::fchmod(file.get(), 0600) != 0) throw Error(false);
    writeAll(file.get(), text);
    if (::fsync(file.get()) != 0) throw Error(false);
  }
  if (!folder.empty()) fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
  fs::rename(temporary, path);
  if (!folder.empty()) syncFolder(folder);
}

}  // namespace zyl::internet
