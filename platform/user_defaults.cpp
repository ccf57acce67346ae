/*
 * Keeps settings as one JSON file per domain, with an in-memory copy shared by all handles of that
 * file in the process. Creating the first handle reads the file; reads are then served from
 * memory, and each change rewrites the whole file under the store's mutex. A failed write keeps
 * the change in memory and is remembered until a later save succeeds. Files and folders that
 * another user owns or that group or others may write to are not read, and such folders are not
 * written to.
 */
#include "platform/user_defaults.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "platform/application_support.hpp"
#include "platform/unique_fd.hpp"

namespace zyl::platform {
namespace {

namespace fs = std::filesystem;

// A defaults file is small; anything larger is not ours and reads as empty.
constexpr std::size_t kMaxFileSize = 8 * 1024 * 1024;

// The domain becomes a file name, so a slash or a leading dot must not get through. At 200
// characters the temporary name, with ".json" and seven more, has 212, below the usual limit of
// 255.
bool validDomain(std::string_view domain) {
  if (domain.empty() || domain.size() > 200 || domain.front() == '.') return false;
  for (char c : domain) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                         c == '-' || c == '_';
    if (!allowed) return false;
  }
  return true;
}

// This user's own and closed to writers other than them: what someone else
// could have written is not taken for the user's settings.
bool ownedPrivately(const struct stat& info) { return info.st_uid == ::geteuid() && (info.st_mode & 022) == 0; }

// The folder itself, not a link: a real directory of this user's alone.
bool privateFolder(const fs::path& folder) {
  // lstat reports a link as a link, so it fails the directory test. Mode 0755 passes; 0775 does
  // not, since 0775 & 022 is 020.
  struct stat info{};
  return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && ownedPrivately(info);
}

// Whatever is missing, refused or damaged reads as an empty object, so callers cannot tell these
// cases apart.
Json readDocument(const fs::path& file) {
  if (!privateFolder(file.parent_path())) return Json::object();
  // Non-blocking, so a FIFO in the file's place is refused below, not waited on.
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd) return Json::object();
  struct stat info{};
  // Checks the opened file rather than its path, so the file examined is the one that is read.
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || !ownedPrivately(info)) return Json::object();
  std::string text;
  char chunk[8192];
  for (;;) {
    const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Json::object();
    if (got == 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
    // Checked after every chunk, so a huge file is given up soon after the limit and not read to
    // its end.
    if (text.size() > kMaxFileSize) return Json::object();
  }
  try {
    Json document = parseJson(text);
    return document.is_object() ? document : Json::object();
  } catch (const JsonError&) {
    return Json::object();
  }
}

// Missing folders are made 0700 (mkdir never follows a link in their
// place); the last one must then be private.
bool ensureFolder(const fs::path& folder) {
  // EEXIST may also mean a file or a link, which is why the caller checks with privateFolder
  // afterwards.
  if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) return true;
  if (errno != ENOENT || !folder.has_parent_path() || folder.parent_path() == folder) return false;
  if (!ensureFolder(folder.parent_path())) return false;
  // The parent exists now, so the first attempt is repeated. EEXIST here can mean that another
  // process made the folder in the meantime.
  return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// Writes a temporary file beside the target and renames it over the target, so a reader finds
// either the old document or the new one, never half of one. On failure the old file stays as it
// was.
bool writeDocument(const fs::path& file, const std::string& text) {
  if (!ensureFolder(file.parent_path()) || !privateFolder(file.parent_path())) return false;
  std::string pattern = file.string() + ".XXXXXX";
  // mkostemp replaces the X characters in place and needs a writable buffer ending in NUL.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
  if (!fd) return false;
  std::size_t done = 0;
  bool written = ::fchmod(fd.get(), 0600) == 0;
  while (written && done < text.size()) {
    // write may take only part: if 4 of 10 bytes went out, the next call sends the 6 from offset
    // 4.
    const ssize_t put = ::write(fd.get(), text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) written = false;
    else done += static_cast<std::size_t>(put);
  }
  // The data must reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  written = written && ::fsync(fd.get()) == 0;
  fd.reset();
  if (!written || ::rename(name.data(), file.c_str()) != 0) {
    ::unlink(name.data());
    return false;
  }
  return true;
}

}  // namespace

struct UserDefaults::Store {
  // values is read from file, so file has to stay declared before it.
  explicit Store(fs::path path) : file(std::move(path)), values(readDocument(file)) {}

  // Writes the document; the caller holds the mutex.
  void save() {
    saved = writeDocument(file, writeJsonSorted(values));
  }

  const fs::path file;
  // Guards values and saved. The path is const and is read without it.
  std::mutex mutex;
  Json values;
  bool saved = true;
};

fs::path UserDefaults::defaultFolder() {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') {
    return fs::path(config) / "zyl-stream";
  }
  return homeDirectory() / ".config" / "zyl-stream";
}

UserDefaults UserDefaults::standard() { return UserDefaults(kStandardDomain); }

UserDefaults::UserDefaults(std::string_view domain, const fs::path& folder) {
  // Checked before the domain becomes part of a path, so a bad one throws before any file is
  // touched.
  if (!validDomain(domain)) throw std::invalid_argument("invalid user defaults domain");
  store_ = sharedStore(folder / (std::string(domain) + ".json"));
}

std::optional<Json> UserDefaults::object(std::string_view key) const {
  std::lock_guard lock(store_->mutex);
  const auto found = store_->values.find(key);
  if (found == store_->values.end()) return std::nullopt;
  // Returns a copy made under the lock, so the typed getters can inspect it after the lock is
  // released.
  return *found;
}

std::optional<std::string> UserDefaults::string(std::string_view key) const {
  const auto value = object(key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<bool> UserDefaults::boolean(std::string_view key) const {
  const auto value = object(key);
  if (!value || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

std::optional<std::int64_t> UserDefaults::integer(std::string_view key) const {
  const auto value = object(key);
  if (!value || !value->is_number_integer()) return std::nullopt;
  // 9223372036854775808 is one past INT64_MAX and would turn negative in the conversion, so it
  // counts as absent.
  if (value->is_number_unsigned() && value->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
    return std::nullopt;
  }
  return value->get<std::int64_t>();
}

std::optional<double> UserDefaults::real(std::string_view key) const {
  const auto value = object(key);
  if (!value || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

void UserDefaults::set(std::string_view key, Json value) {
  // This comes before the change because save() writes the whole document: one unwritable value in
  // it would make later saves throw as well.
  writeJsonSorted(value);  // refuses text that could never be written
  std::lock_guard lock(store_->mutex);
  store_->values[std::string(key)] = std::move(value);
  store_->save();
}

void UserDefaults::remove(std::string_view key) {
  std::lock_guard lock(store_->mutex);
  const auto found = store_->values.find(key);
  // An absent key causes no write.
  if (found == store_->values.end()) return;
  store_->values.erase(found);
  store_->save();
}

void UserDefaults::restore(std::string_view key, const std::optional<Json>& previous) {
  // set and remove lock the mutex themselves, so it must not be held here; std::mutex is not
  // recursive.
  if (previous) set(key, *previous);
  else remove(key);
}

bool UserDefaults::synchronize() {
  std::lock_guard lock(store_->mutex);
  // Only a failed save is repeated. Otherwise the disk is not touched, since every change was
  // written when it was made.
  if (!store_->saved) store_->save();
  return store_->saved;
}

const fs::path& UserDefaults::file() const { return store_->file; }

std::shared_ptr<UserDefaults::Store> UserDefaults::sharedStore(const fs::path& file) {
  static std::mutex mutex;
  // Weak pointers let a store end with its last handle; the next handle then reads the file
  // afresh.
  static std::map<fs::path, std::weak_ptr<UserDefaults::Store>> stores;
  // Held while a store loads too. Otherwise two threads could each create one for the same file,
  // and the later save would drop the other's keys.
  std::lock_guard lock(mutex);
  for (auto entry = stores.begin(); entry != stores.end();) {
    // Drops the entries of ended stores so that the map does not keep growing.
    entry = entry->second.expired() ? stores.erase(entry) : std::next(entry);
  }
  auto& slot = stores[file];
  auto store = slot.lock();
  if (!store) {
    store = std::make_shared<UserDefaults::Store>(file);
    slot = store;
  }
  return store;
}

}  // namespace zyl::platform
