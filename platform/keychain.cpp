/*
 * Keeps passwords, P-256 private keys and certificates as items, each a file below a root folder
 * or, for an in-memory keychain, an entry in a map keyed by the same path. An operation encodes
 * its names into a path, takes StoreLock for that folder, then works through Items, which picks
 * file or map. Items and the load and store helpers on top of it do not lock, so the lock must be
 * held first and outlive their work; loadKeys is the exception and takes it itself. Results travel
 * as a KeychainStatus, with the data in an out parameter.
 */
#include "platform/keychain.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>

#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include "platform/application_support.hpp"
#include "platform/private_folder.hpp"
#include "platform/secret_wipe.hpp"
#include "platform/secure_random.hpp"
#include "platform/unique_fd.hpp"

namespace zyl::platform {
namespace {

namespace fs = std::filesystem;

// An item file is these 4 bytes, the payload length in 4 big-endian bytes, the payload and its
// SHA-256. A 5-byte payload therefore makes a file of 8 + 5 + 32 = 45 bytes.
constexpr std::uint8_t kMagic[4] = {'Z', 'K', 'I', '1'};
constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kDigestSize = SHA256_DIGEST_LENGTH;
// Bounds the whole file, header and digest included, so the largest payload is 16777216 - 40 =
// 16777176 bytes. The in-memory store applies the same payload limit.
constexpr std::size_t kMaxItemSize = 16 * 1024 * 1024;
// Keeps every item name within NAME_MAX.
constexpr std::size_t kMaxNameBytes = 180;

// Process-wide, shared by all keychains. Calls that end early with a bad parameter are counted
// too. Relaxed order is enough because no other data depends on the counter.
std::atomic<std::uint64_t> operations{0};
void countOperation() { operations.fetch_add(1, std::memory_order_relaxed); }

// Wipes its bytes when it goes away; holds key material and item payloads.
struct SecretBytes {
  Bytes bytes;
  // Running in the destructor, the wipe also covers the early returns of the functions that hold
  // one.
  ~SecretBytes() { wipeSecret(bytes); }
};

// Suits reading and removing, where ENOENT means the item is absent. Code that creates files has
// to map ENOENT to an I/O error itself.
KeychainStatus statusOfErrno(int error) {
  if (error == ENOENT) return kKeychainItemNotFound;
  if (error == EACCES || error == EPERM) return kKeychainRefused;
  return kKeychainIOError;
}

// base64url without padding; empty when the name is empty or too long.
std::string fileName(ByteView name) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  // Each 3 bytes become 4 characters, so the 180-byte limit gives at most 240 characters. Callers
  // treat the empty result as a bad parameter.
  if (name.empty() || name.size() > kMaxNameBytes) return {};
  std::string out;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (auto byte : name) {
    // Older bits fall off the top of the buffer harmlessly: at most 4 bits are still waiting when
    // a byte arrives, so only the low 12 matter.
    buffer = (buffer << 8) | byte;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out.push_back(alphabet[(buffer >> bits) & 63]);
    }
  }
  // Pads the last bits with zeros on the right. For "a" (01100001) the loop emits 011000, 'Y', and
  // the remaining 01 becomes 010000, 'Q', giving "YQ".
  if (bits > 0) out.push_back(alphabet[(buffer << (6 - bits)) & 63]);
  return out;
}

// Reverses fileName. A character outside the alphabet rejects the whole name, which is how
// listings pass over ".lock" and ".tmp-" files: '.' is not in the alphabet.
std::optional<std::string> nameOfFile(std::string_view file) {
  std::string out;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (char c : file) {
    int value;
    if (c >= 'A' && c <= 'Z') value = c - 'A';
    else if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
    else if (c >= '0' && c <= '9') value = c - '0' + 52;
    else if (c == '-') value = 62;
    else if (c == '_') value = 63;
    else return std::nullopt;
    buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
    bits += 6;
    // One test is enough, since a character adds 6 bits to at most 6 waiting ones and so completes
    // at most one byte. For "YQ" the 12 bits yield 'a', and the 4 left over are dropped.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  // Covers the empty name and a single character, whose 6 bits do not fill a byte.
  if (out.empty()) return std::nullopt;
  return out;
}

// Creates missing parents first by calling itself, with access for the user alone. Folders that
// already exist keep their mode.
KeychainStatus ensureFolder(const fs::path& folder) {
  struct stat info{};
  if (::stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode) ? kKeychainSuccess : kKeychainIOError;
  if (errno != ENOENT) return statusOfErrno(errno);
  // Ends the recursion for a relative name without a parent and for "/", which is its own parent.
  if (folder.has_parent_path() && folder.parent_path() != folder) {
    const auto parent = ensureFolder(folder.parent_path());
    if (parent != kKeychainSuccess) return parent;
  }
  // Another process may create the folder between the first stat and this call, so EEXIST is no
  // failure; the stat below then decides whether it is a directory.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return statusOfErrno(errno);
  return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? kKeychainSuccess : kKeychainIOError;
}

}  // namespace

// The items of an in-memory keychain, shared by its copies: item paths
// (below the keychain's root) to payloads.
struct Keychain::MemoryItems {
  // Guards `items`. It is taken through StoreLock, shared for reading and exclusive for changes,
  // just as the lock file is for a store on disk.
  std::shared_mutex lock;
  std::map<std::string, Bytes> items;
  // Runs when the last keychain copy sharing these items goes away.
  ~MemoryItems() {
    for (auto& [path, payload] : items) wipeSecret(payload);
  }
};

namespace {

// Holds the store's lock file locked, shared or exclusive, once the folders
// an operation reaches into (`folder` inside `root`) are the user's alone;
// in memory, the items' lock.
class StoreLock {
 public:
  // On success `lock` owns the lock until it is destroyed, so callers declare it before touching
  // items and keep it to the end of the operation. `exclusive` also means the root may be created;
  // a reader does not create it.
  static KeychainStatus take(const fs::path& root, const fs::path& folder, bool exclusive, bool rootMayBeLink,
                             StoreLock& lock, Keychain::MemoryItems* memory) {
    if (memory) {
      if (exclusive) {
        lock.exclusive_ = std::unique_lock(memory->lock);
      } else {
        lock.shared_ = std::shared_lock(memory->lock);
      }
      return kKeychainSuccess;
    }
    // The store's root, and the folders below it the operation reaches
    // into, are the user's alone (private_folder.hpp has the rules).
    const auto statusOf = [exclusive](PrivateFolder::Problem problem) {
      // To a reader a missing folder just means there is no such item. A writer has asked for the
      // root to be created, so for it the same answer is a failure.
      switch (problem) {
        case PrivateFolder::Problem::none: return kKeychainSuccess;
        case PrivateFolder::Problem::missing: return exclusive ? kKeychainIOError : kKeychainItemNotFound;
        case PrivateFolder::Problem::denied: return kKeychainRefused;
        case PrivateFolder::Problem::unsafe:
        case PrivateFolder::Problem::failed: break;
      }
      return kKeychainIOError;
    };
    const PrivateFolder store = openPrivateFolder(root, {.create = exclusive, .mayBeLink = rootMayBeLink});
    if (!store) return statusOf(store.problem);
    // The relative path is computed from the text alone: root "/a/k" and folder "/a/k/generic/YQ"
    // give "generic/YQ".
    if (const auto problem = checkFoldersBelow(store.fd.get(), folder.lexically_relative(root));
        problem != PrivateFolder::Problem::none)
      return statusOf(problem);
    UniqueFd fd = openPrivateFile(store.fd.get(), ".lock", O_RDWR | O_CREAT, 0600);
    // ENOENT and EPERM concern the lock file here, so they must not reach the caller as "item not
    // found" or "refused".
    if (!fd) return errno == ENOENT || errno == EPERM ? kKeychainIOError : statusOfErrno(errno);
    // Waits without a time limit until other holders let go. A signal can interrupt the wait,
    // which then starts again.
    while (::flock(fd.get(), exclusive ? LOCK_EX : LOCK_SH) != 0) {
      if (errno != EINTR) return kKeychainIOError;
    }
    // Handed over only once the lock is held; on the failure paths above the local descriptor
    // closes itself.
    lock.fd_ = std::move(fd);
    return kKeychainSuccess;
  }

 private:
  UniqueFd fd_;  // closing the descriptor releases the lock
  // Used only for an in-memory keychain, and then just one of the two. Both refer to the mutex
  // inside MemoryItems, which must outlive this object.
  std::unique_lock<std::shared_mutex> exclusive_;
  std::shared_lock<std::shared_mutex> shared_;
};

// A write may take fewer bytes than offered: if 60 of 100 go out, the next round starts at offset
// 60 with 40 left. An interrupted write is repeated.
bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

KeychainStatus readItem(const fs::path& path, SecretBytes& payload) {
  // Non-blocking: a FIFO in an item's place is refused, not waited on.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  // With O_NOFOLLOW a symbolic link in the item's place fails with ELOOP, which counts as a
  // corrupt item rather than an I/O error.
  if (!fd) return errno == ELOOP ? kKeychainCorruptItem : statusOfErrno(errno);
  struct stat info{};
  // Asks the open descriptor and not the path, so the checks below concern the very file that is
  // read, even if the name is replaced meanwhile.
  if (::fstat(fd.get(), &info) != 0) return kKeychainIOError;
  if (!S_ISREG(info.st_mode)) return kKeychainCorruptItem;
  // Only what this user alone could have written is believed.
  if (info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) return kKeychainIOError;
  const auto size = static_cast<std::size_t>(info.st_size);
  // An empty payload still makes a 40-byte file, so anything shorter is damaged. This also keeps
  // the subtraction in the length check from going below zero, and bounds the allocation.
  if (size < kHeaderSize + kDigestSize || size > kMaxItemSize) return kKeychainCorruptItem;
  SecretBytes file;
  file.bytes.resize(size);
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd.get(), file.bytes.data() + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return kKeychainIOError;
    // The end came before the size fstat reported, so the file became shorter while it was read.
    if (n == 0) return kKeychainCorruptItem;
    got += static_cast<std::size_t>(n);
  }
  const auto* bytes = file.bytes.data();
  if (std::memcmp(bytes, kMagic, 4) != 0) return kKeychainCorruptItem;
  // Big-endian: the bytes 0, 0, 1, 4 give 256 + 4 = 260.
  const std::size_t length = (std::size_t{bytes[4]} << 24) | (bytes[5] << 16) | (bytes[6] << 8) | bytes[7];
  // The length must account for the file exactly, so surplus bytes are refused as well as missing
  // ones.
  if (length != size - kHeaderSize - kDigestSize) return kKeychainCorruptItem;
  std::uint8_t digest[kDigestSize];
  SHA256(bytes + kHeaderSize, length, digest);
  if (CRYPTO_memcmp(digest, bytes + kHeaderSize + length, kDigestSize) != 0) return kKeychainCorruptItem;
  // Reached only after every check has passed, so a failed read leaves the caller's payload as it
  // was.
  payload.bytes.assign(bytes + kHeaderSize, bytes + kHeaderSize + length);
  return kKeychainSuccess;
}

// Flushes the folder's own entries. Syncing a file does not by itself make its new name, or a
// removal, survive a power loss.
KeychainStatus syncFolder(const fs::path& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd || ::fsync(fd.get()) != 0) return kKeychainIOError;
  return kKeychainSuccess;
}

// Replaces an item in one step: a complete temporary file is written and synced, then renamed over
// the item. A reader finds the old contents or the new ones, not a mixture. The caller holds the
// exclusive lock.
KeychainStatus writeItem(const fs::path& path, ByteView payload) {
  if (payload.size() > kMaxItemSize - kHeaderSize - kDigestSize) return kKeychainBadParameter;
  const auto folder = path.parent_path();
  const auto made = ensureFolder(folder);
  if (made != kKeychainSuccess) return made;
  SecretBytes file;
  // Reserving the full size keeps the vector from reallocating while it is filled, which would
  // leave unwiped copies of the payload in freed memory.
  file.bytes.reserve(kHeaderSize + payload.size() + kDigestSize);
  file.bytes.insert(file.bytes.end(), kMagic, kMagic + 4);
  const auto length = static_cast<std::uint32_t>(payload.size());
  // Highest byte first, as readItem expects: 260 is written as 0, 0, 1, 4. The size limit above
  // guarantees that the length fits 32 bits.
  for (int shift = 24; shift >= 0; shift -= 8) file.bytes.push_back(static_cast<std::uint8_t>(length >> shift));
  file.bytes.insert(file.bytes.end(), payload.begin(), payload.end());
  std::uint8_t digest[kDigestSize];
  SHA256(payload.data(), payload.size(), digest);
  file.bytes.insert(file.bytes.end(), digest, digest + kDigestSize);

  // Placed in the item's own folder because rename cannot cross file systems. The leading dot
  // keeps a leftover out of listings.
  const auto temporary = folder / (".tmp-" + randomHex32());
  UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  // A writer must not see "not found" here: updatePassword uses that status to say the item does
  // not exist.
  if (!fd) return statusOfErrno(errno) == kKeychainItemNotFound ? kKeychainIOError : statusOfErrno(errno);
  // The contents must reach the disk before the rename; otherwise a crash could leave the item's
  // name on an incomplete file.
  const bool written = writeAll(fd.get(), file.bytes.data(), file.bytes.size()) && ::fsync(fd.get()) == 0;
  fd.reset();
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return kKeychainIOError;
  }
  // An error from this last step does not mean the old item is still there, as the rename has
  // already happened.
  return syncFolder(folder);
}

KeychainStatus removeItem(const fs::path& path) {
  if (::unlink(path.c_str()) != 0) return statusOfErrno(errno);
  return syncFolder(path.parent_path());
}

// lstat does not follow links, so even a dangling link occupies the name and makes an add report a
// duplicate.
bool itemExists(const fs::path& path) {
  struct stat info{};
  return ::lstat(path.c_str(), &info) == 0;
}

// Item names of one folder, decoded, in byte order.
KeychainStatus listFolder(const fs::path& folder, std::vector<std::string>& names) {
  names.clear();
  std::error_code error;
  fs::directory_iterator it(folder, error);
  // A folder that was never created and one without items give the same answer, "not found".
  if (error) return error == std::errc::no_such_file_or_directory ? kKeychainItemNotFound : kKeychainIOError;
  for (const auto& entry : it) {
    const auto decoded = nameOfFile(entry.path().filename().string());
    if (decoded) names.push_back(*decoded);
  }
  // Directory order is arbitrary, and sorting the encoded names would not do: '-' stands for 62
  // but sorts before 'A', which stands for 0.
  std::sort(names.begin(), names.end());
  return names.empty() ? kKeychainItemNotFound : kKeychainSuccess;
}

// Where an operation's items rest: files below the root, or the map of an
// in-memory keychain (whose caller holds its lock through StoreLock).
class Items {
 public:
  // A null pointer selects the files. The map is not owned here; the keychain's shared pointer
  // keeps it alive during the operation.
  explicit Items(Keychain::MemoryItems* memory) : memory_(memory) {}
  Keychain::MemoryItems* memory() const { return memory_; }

  KeychainStatus read(const fs::path& path, SecretBytes& payload) const {
    if (!memory_) return readItem(path, payload);
    const auto found = memory_->items.find(path.string());
    if (found == memory_->items.end()) return kKeychainItemNotFound;
    payload.bytes = found->second;
    return kKeychainSuccess;
  }
  KeychainStatus write(const fs::path& path, ByteView payload) const {
    if (!memory_) return writeItem(path, payload);
    // Same limit as writeItem, so both kinds of store refuse the same payloads.
    if (payload.size() > kMaxItemSize - kHeaderSize - kDigestSize) return kKeychainBadParameter;
    auto& stored = memory_->items[path.string()];
    // The old value is wiped before assign, which may free its buffer to get a larger one. For a
    // new item the entry is still empty.
    wipeSecret(stored);
    stored.assign(payload.begin(), payload.end());
    return kKeychainSuccess;
  }
  KeychainStatus remove(const fs::path& path) const {
    if (!memory_) return removeItem(path);
    const auto found = memory_->items.find(path.string());
    if (found == memory_->items.end()) return kKeychainItemNotFound;
    wipeSecret(found->second);
    memory_->items.erase(found);
    return kKeychainSuccess;
  }
  bool exists(const fs::path& path) const {
    return memory_ ? memory_->items.contains(path.string()) : itemExists(path);
  }
  // Item names of one folder, decoded, in byte order.
  KeychainStatus list(const fs::path& folder, std::vector<std::string>& names) const {
    if (!memory_) return listFolder(folder, names);
    names.clear();
    // Appending an empty component adds the closing slash. Without it the folder "/generic/YQ"
    // would also match items of "/generic/YQA". The map is sorted, so all matches lie together
    // from lower_bound on.
    const std::string prefix = (folder / "").string();
    for (auto it = memory_->items.lower_bound(prefix); it != memory_->items.end() && it->first.starts_with(prefix);
         ++it) {
      const std::string_view file = std::string_view(it->first).substr(prefix.size());
      // A further slash means the item belongs to a deeper folder.
      if (file.find('/') != std::string_view::npos) continue;
      if (const auto decoded = nameOfFile(file)) names.push_back(*decoded);
    }
    // The map is ordered by encoded name, which is not the byte order of the decoded names.
    std::sort(names.begin(), names.end());
    return names.empty() ? kKeychainItemNotFound : kKeychainSuccess;
  }
  // Every item of one folder; not found when it holds none.
  KeychainStatus removeAll(const fs::path& folder) const {
    // Works from a copied list of names, so erasing entries does not disturb an iteration. A
    // failure partway leaves the earlier items removed.
    std::vector<std::string> names;
    if (const auto status = list(folder, names); status != kKeychainSuccess) return status;
    for (const auto& name : names) {
      const auto path = folder / fileName(asBytes(name));
      if (memory_) {
        remove(path);
      } else if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return kKeychainIOError;
      }
    }
    // One sync at the end covers all the removals in the folder.
    return memory_ ? kKeychainSuccess : syncFolder(folder);
  }

 private:
  Keychain::MemoryItems* memory_;
};

Bytes uncompressedPoint(const EVP_PKEY* key) {
  // An uncompressed P-256 point is the byte 0x04 followed by 32 bytes each of x and y. Other
  // forms, such as the 33-byte compressed one, give an empty result.
  Bytes point(65);
  std::size_t length = 0;
  if (EVP_PKEY_get_octet_string_param(key, "encoded-pub-key", point.data(), point.size(), &length) != 1 ||
      length != 65 || point[0] != 0x04)
    return {};
  return point;
}

// The type is checked first because only elliptic-curve keys have a group to ask for. "prime256v1"
// is the name OpenSSL uses for P-256.
bool isP256PrivateKey(const EVP_PKEY* key) {
  if (EVP_PKEY_get_base_id(key) != EVP_PKEY_EC) return false;
  char curve[64] = {};
  std::size_t length = 0;
  return EVP_PKEY_get_utf8_string_param(key, "group", curve, sizeof curve, &length) == 1 &&
         std::string_view(curve) == "prime256v1";
}

}  // namespace

KeychainError::KeychainError(KeychainStatus status)
    : status_(status), text_("keychain status " + std::to_string(status)) {}

fs::path Keychain::defaultRoot() {
  // The variable wins when it is set and not empty; otherwise the store lies in the user's
  // application support folder.
  if (const char* explicitDir = std::getenv("ZYL_KEYCHAIN_DIR"); explicitDir && *explicitDir) return explicitDir;
  return applicationSupportDirectory() / "zyl-stream" / "keychain";
}

Keychain::Keychain() : root_(defaultRoot()), rootMayBeLink_(std::getenv("ZYL_KEYCHAIN_DIR") != nullptr) {}

Keychain::Keychain(fs::path root) : root_(std::move(root)), rootMayBeLink_(true) {}

Keychain Keychain::inMemory() {
  // The "/" is only the front part of the map's keys, as in "/generic/YQ/YWI"; with `memory_` set
  // the operations stay off the disk. Copies of the keychain share the items.
  Keychain keychain("/");
  keychain.memory_ = std::make_shared<MemoryItems>();
  return keychain;
}

namespace {
// The folder is what StoreLock checks, the item is what gets read or written.
struct Paths {
  fs::path folder;
  fs::path item;
};

// Service "a" and account "ab" lead to generic/YQ/YWI. Since both names are encoded, a slash or
// dots in them cannot change the path. An empty or overlong name gives nullopt.
std::optional<Paths> passwordPaths(const fs::path& root, std::string_view service, std::string_view account) {
  const auto serviceName = fileName(asBytes(service));
  const auto accountName = fileName(asBytes(account));
  if (serviceName.empty() || accountName.empty()) return std::nullopt;
  const auto folder = root / "generic" / serviceName;
  return Paths{folder, folder / accountName};
}

// The folder of the keys under one application tag.
std::optional<fs::path> keyFolder(const fs::path& root, ByteView tag) {
  const auto name = fileName(tag);
  if (name.empty()) return std::nullopt;
  return root / "keys" / name;
}

// Certificates share one flat folder and are named by the hash, so a hash has at most one
// certificate.
std::optional<fs::path> certificatePath(const fs::path& root, ByteView hash) {
  const auto name = fileName(hash);
  if (name.empty()) return std::nullopt;
  return root / "certificates" / name;
}
}  // namespace

KeychainStatus Keychain::copyPassword(std::string_view service, std::string_view account, Bytes& value) const {
  countOperation();
  const auto paths = passwordPaths(root_, service, account);
  if (!paths) return kKeychainBadParameter;
  StoreLock lock;
  if (const auto status = StoreLock::take(root_, paths->folder, false, rootMayBeLink_, lock, memory_.get());
      status != kKeychainSuccess)
    return status;
  SecretBytes payload;
  const auto status = Items(memory_.get()).read(paths->item, payload);
  // `value` is changed only on success.
  if (status == kKeychainSuccess) value = payload.bytes;
  return status;
}

KeychainStatus Keychain::addPassword(std::string_view service, std::string_view account, ByteView value) const {
  countOperation();
  const auto paths = passwordPaths(root_, service, account);
  if (!paths) return kKeychainBadParameter;
  StoreLock lock;
  if (const auto status = StoreLock::take(root_, paths->folder, true, rootMayBeLink_, lock, memory_.get());
      status != kKeychainSuccess)
    return status;
  const Items items(memory_.get());
  // Check and write happen under the same exclusive lock; otherwise two callers could both find
  // the name free and the second would overwrite the first.
  if (items.exists(paths->item)) return kKeychainDuplicateItem;
  return items.write(paths->item, value);
}

KeychainStatus Keychain::updatePassword(std::string_view service, std::string_view account, ByteView value) const {
  countOperation();
  const auto paths = passwordPaths(root_, service, account);
  if (!paths) return kKeychainBadParameter;
  StoreLock lock;
  if (const auto status = StoreLock::take(root_, paths->folder, true, rootMayBeLink_, lock, memory_.get());
      status != kKeychainSuccess)
    return status;
  const Items items(memory_.get());
  // The reverse of addPassword: the item has to exist, and the exclusive lock keeps it from
  // vanishing before the write.
  if (!items.exists(paths->item)) return kKeychainItemNotFound;
  return items.write(paths->item, value);
}

KeychainStatus Keychain::setPassword(std::string_view service, std::string_view account, ByteView value) const {
  countOperation();
  const auto paths = passwordPaths(root_, service, account);
  if (!paths) return kKeychainBadParameter;
  StoreLock lock;
  if (const auto status = StoreLock::take(root_, paths->folder, true, rootMayBeLink_, lock, memory_.get());
      status != kKeychainSuccess)
    return status;
  // Adds or replaces without looking, for callers to whom the difference does not matter.
  return Items(memory_.get()).write(paths->item, value);
}

KeychainStatus Keychain::deletePassword(std::string_view service, std::string_view account) const {
  countOperation();
  const auto paths = passwordPaths(root_, service, account);
  if (!paths) return kKeychainBadParameter;
  StoreLock lock;
  if (const auto status = StoreLock::take(root_, paths->folder, true, rootMayBeLink_, lock, memory_.get());
      status != kKeychainSuccess)
    return status;
  return Items(memory_.get()).remove(paths->item);
}

KeychainStatus Keychain::deleteAllPasswords(std::string_view service) const {
  countOperation();
  const auto serviceName = fileName(asBytes(service));
  if (serviceName.empty()) return kKeychainBadParameter;
  const auto folder = root_ / "generic" / serviceName;
  StoreLock lock;
  if (const auto status = StoreLock::take(root_, folder, true, rootMayBeLink_, lock, memory_.get());
      status != kKeychainSuccess)
    return status;
  // Reports "not found" when the service has no passwords.
  return Items(memory_.get()).removeAll(folder);
}

KeychainStatus Keychain::listAccounts(std::string_view service, std::vector<std::string>& accounts) const {
  countOperation();
  const auto serviceName = fileName(asBytes(service));
  if (serviceName.empty()) return kKeychainBadParameter;
  const auto folder = root_ / "generic" / serviceName;
  StoreLock lock;
  if (const auto status = StoreLock::take(root_, folder, false, rootMayBeLink_, lock, memory_.get());
      status != kKeychainSuccess)
    return status;
  // Account names come from the item names alone, so no password is read. `accounts` is cleared
  // once the lock is held and stays empty when nothing is found.
  return Items(memory_.get()).list(folder, accounts);
}

namespace {

// Decodes a stored PKCS#8 key; corrupt unless it is a P-256 private key.
KeychainStatus loadKey(const Items& items, const fs::path& path, UniqueEvpPkey& key) {
  SecretBytes payload;
  if (const auto status = items.read(path, payload); status != kKeychainSuccess) return status;
  const unsigned char* cursor = payload.bytes.data();
  UniqueEvpPkey loaded(d2i_AutoPrivateKey(nullptr, &cursor, static_cast<long>(payload.bytes.size())));
  // The decoder moves `cursor` past what it consumed. It must end exactly at the payload's end, so
  // a key followed by extra bytes counts as corrupt.
  if (!loaded || cursor != payload.bytes.data() + payload.bytes.size() || !isP256PrivateKey(loaded.get()))
    return kKeychainCorruptItem;
  key = std::move(loaded);
  return kKeychainSuccess;
}

// Writes `key` as PKCS#8 to keys/<tag>/<label>; duplicate when that item exists.
KeychainStatus storeKey(const Items& items, const fs::path& folder, const EVP_PKEY* key) {
  // The label is the SHA-1 of the public point, 20 bytes or 27 characters as a file name. It
  // depends only on the key, so storing the same key twice under one tag meets the existing item.
  // The caller holds the exclusive lock.
  const auto label = Keychain::publicKeyHash(key);
  if (label.empty()) return kKeychainBadParameter;
  const auto path = folder / fileName(label);
  if (items.exists(path)) return kKeychainDuplicateItem;
  std::unique_ptr<PKCS8_PRIV_KEY_INFO, decltype(&PKCS8_PRIV_KEY_INFO_free)> info(EVP_PKEY2PKCS8(key),
                                                                                 PKCS8_PRIV_KEY_INFO_free);
  if (!info) return kKeychainKeyGeneration;
  // Starting from null makes OpenSSL allocate the buffer, which must be freed with its own
  // function; the clearing variant also erases the private key in it.
  unsigned char* der = nullptr;
  const int length = i2d_PKCS8_PRIV_KEY_INFO(info.get(), &der);
  if (length <= 0) return kKeychainKeyGeneration;
  SecretBytes payload;
  payload.bytes.assign(der, der + length);
  OPENSSL_clear_free(der, static_cast<std::size_t>(length));
  return items.write(path, payload.bytes);
}

struct CertificateItem {
  std::string label;
  Bytes der;
};

// A certificate item holds the label's length (4 bytes), the label and the DER.
KeychainStatus loadCertificate(const Items& items, const fs::path& path, CertificateItem& item) {
  SecretBytes payload;
  if (const auto status = items.read(path, payload); status != kKeychainSuccess) return status;
  const auto& bytes = payload.bytes;
  if (bytes.size() < 4) return kKeychainCorruptItem;
  const std::size_t labelLength = (std::size_t{bytes[0]} << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3];
  // The label must leave at least one byte of DER. In a 16-byte payload a label of 2 leaves 10
  // bytes, while 12 or more is refused. The size test above keeps `bytes.size() - 4` from wrapping
  // around.
  if (labelLength >= bytes.size() - 4) return kKeychainCorruptItem;
  const auto labelEnd = bytes.begin() + 4 + static_cast<std::ptrdiff_t>(labelLength);
  item.label.assign(bytes.begin() + 4, labelEnd);
  item.der.assign(labelEnd, bytes.end());
  return kKeychainSuccess;
}

// Every key under the tag, in label order, with its attributes.
KeychainStatus loadKeys(const Items& items, const fs::path& root, bool rootMayBeLink, ByteView tag,
                        std::vector<KeychainKey>& keys) {
  const auto folder = keyFolder(root, tag);
  if (!folder) return kKeychainBadParameter;
  // The lock is taken here, so a caller must not already hold it: it could end up waiting for
  // itself.
  StoreLock lock;
  if (const auto status = StoreLock::take(root, *folder, false, rootMayBeLink, lock, items.memory());
      status != kKeychainSuccess)
    return status;
  std::vector<std::string> labels;
  if (const auto status = items.list(*folder, labels); status != kKeychainSuccess) return status;
  // Collected apart, so one unreadable key fails the call and leaves the caller's `keys`
  // untouched.
  std::vector<KeychainKey> found;
  for (const auto& label : labels) {
    KeychainKey item;
    if (const auto status = loadKey(items, *folder / fileName(asBytes(label)), item.key); status != kKeychainSuccess)
      return status;
    // loadKey lets only P-256 keys through, so these come out as true and 256.
    item.ellipticCurve = EVP_PKEY_get_base_id(item.key.get()) == EVP_PKEY_EC;
    item.sizeInBits = EVP_PKEY_get_bits(item.key.get());
    item.applicationLabel.assign(label.begin(), label.end());
    found.push_back(std::move(item));
  }
  keys = std::move(found);
  return kKeychainSuccess;
}

}  // namespace

KeychainStatus Keychain::copyPrivateKey(ByteView tag, UniqueEvpPkey& key) const {
  countOperation();
  std::vector<KeychainKey> keys;
  const auto status = loadKeys(Items(memory_.get()), root_, rootMayBeLink_, tag, keys);
  // front() is valid because an empty folder has already returned "not found". With several keys
  // the one with the lowest label wins, and the others are freed.
  if (status == kKeychainSuccess) key = std::move(keys.front().key);
  return status;
}

KeychainStatus Keychain::copyPrivateKeys(ByteView tag, std::vector<KeychainKey>& keys) const {
  countOperation();
  return loadKeys(Items(memory_.get()), root_, rootMayBeLink_, tag, keys);
}

KeychainStatus Keychain::createPrivateKey(ByteView tag, UniqueEvpPkey& key) const {
  countOperation();
  const auto folder = keyFolder(root_, tag);
  if (!folder) return kKeychainBadParameter;
  StoreLock lock;
  if (const auto status = StoreLock::take(root_, *folder, true, rootMayBeLink_, lock, memory_.get());
      status != kKeychainSuccess)
    return status;
  std::vector<std::string> labels;
  const auto listed = Items(memory_.get()).list(*folder, labels);
  // Any item under the tag blocks creation, whatever its label, and only "not found" lets it go
  // on. The exclusive lock is held throughout, so two callers cannot both create a key.
  if (listed == kKeychainSuccess) return kKeychainDuplicateItem;
  if (listed != kKeychainItemNotFound) return listed;
  UniqueEvpPkey created(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  if (!created) return kKeychainKeyGeneration;
  if (const auto status = storeKey(Items(memory_.get()), *folder, created.get()); status != kKeychainSuccess)
    return status;
  // The key is handed out only once it is stored, so a caller does not get one that would be lost.
  key = std::move(created);
  return kKeychainSuccess;
}

KeychainStatus Keychain::addPrivateKey(ByteView tag, const EVP_PKEY* key) const {
  countOperation();
  const auto folder = keyFolder(root_, tag);
  // The null test comes before the curve test, which would otherwise query a null key.
  if (!folder || !key || !isP256PrivateKey(key)) return kKeychainBadParameter;
  StoreLock lock;
  if (const auto status = StoreLock::take(root_, *folder, true, rootMayBeLink_, lock, memory_.get());
      status != kKeychainSuccess)
    return status;
  // Unlike createPrivateKey this allows several keys under one tag; only the same key again is a
  // duplicate.
  return storeKey(Items(memory_.get()), *folder, key);
}

KeychainStatus Keychain::deletePrivateKey(ByteView tag) const {
  countOperation();
  const auto folder = keyFolder(root_, tag);
  if (!folder) return kKeychainBadParameter;
  StoreLock lock;
  if (const auto status = StoreLock::take(root_, *folder, true, rootMayBeLink_, lock, memory_.get());
      status != kKeychainSuccess)
    return status;
  // Removes all the keys under the tag, not just the one copyPrivateKey would return.
  return Items(memory_.get()).removeAll(*folder);
}

KeychainStatus Keychain::addCertificate(std::string_view label, ByteView publicKeyHash, ByteView der) const {
  countOperation();
  const auto path = certificatePath(root_, publicKeyHash);
  // The label limit of 8388608 bytes keeps its length well within the 4-byte field; the write
  // checks the total size. An empty DER is refused because loadCertificate would call such an item
  // corrupt.
  if (!path || der.empty() || label.size() > kMaxItemSize / 2) return kKeychainBadParameter;
  StoreLock lock;
  if (const auto status = StoreLock::take(root_, path->parent_path(), true, rootMayBeLink_, lock, memory_.get());
      status != kKeychainSuccess)
    return status;
  if (Items(memory_.get()).exists(*path)) return kKeychainDuplicateItem;
  Bytes payload(4 + label.size() + der.size());
  // The layout loadCertificate reads: a label "ab" with 10 bytes of DER gives 0, 0, 0, 2, then
  // "ab", then the DER, 16 bytes in all.
  const auto length = static_cast<std::uint32_t>(label.size());
  payload[0] = static_cast<std::uint8_t>(length >> 24);
  payload[1] = static_cast<std::uint8_t>(length >> 16);
  payload[2] = static_cast<std::uint8_t>(length >> 8);
  payload[3] = static_cast<std::uint8_t>(length);
  // An empty string_view may have a null data pointer, which memcpy must not be given even for
  // zero bytes.
  if (!label.empty()) std::memcpy(payload.data() + 4, label.data(), label.size());
  std::memcpy(payload.data() + 4 + label.size(), der.data(), der.size());
  return Items(memory_.get()).write(*path, payload);
}

KeychainStatus Keychain::copyCertificate(ByteView publicKeyHash, Bytes& der) const {
  countOperation();
  const auto path = certificatePath(root_, publicKeyHash);
  if (!path) return kKeychainBadParameter;
  StoreLock lock;
  if (const auto status = StoreLock::take(root_, path->parent_path(), false, rootMayBeLink_, lock, memory_.get());
      status != kKeychainSuccess)
    return status;
  CertificateItem item;
  if (const auto status = loadCertificate(Items(memory_.get()), *path, item); status != kKeychainSuccess) return status;
  der = std::move(item.der);
  return kKeychainSuccess;
}

KeychainStatus Keychain::copyCertificateLabelled(std::string_view label, KeychainCertificate& certificate) const {
  countOperation();
  const auto folder = root_ / "certificates";
  StoreLock lock;
  if (const auto status = StoreLock::take(root_, folder, false, rootMayBeLink_, lock, memory_.get());
      status != kKeychainSuccess)
    return status;
  std::vector<std::string> hashes;
  if (const auto status = Items(memory_.get()).list(folder, hashes); status != kKeychainSuccess) return status;
  // Items are named by hash, so finding a label means reading them one by one in hash order. If
  // several share the label, the lowest hash wins. An unreadable item met before the match ends
  // the search with its status.
  for (const auto& hash : hashes) {
    CertificateItem item;
    if (const auto status = loadCertificate(Items(memory_.get()), folder / fileName(asBytes(hash)), item);
        status != kKeychainSuccess)
      return status;
    if (item.label != label) continue;
    // The hash comes from the decoded item name; it is not computed from the certificate.
    certificate = {std::move(item.label), Bytes(hash.begin(), hash.end()), std::move(item.der)};
    return kKeychainSuccess;
  }
  return kKeychainItemNotFound;
}

KeychainStatus Keychain::deleteCertificate(ByteView publicKeyHash) const {
  countOperation();
  const auto path = certificatePath(root_, publicKeyHash);
  if (!path) return kKeychainBadParameter;
  StoreLock lock;
  if (const auto status = StoreLock::take(root_, path->parent_path(), true, rootMayBeLink_, lock, memory_.get());
      status != kKeychainSuccess)
    return status;
  return Items(memory_.get()).remove(*path);
}

std::uint64_t Keychain::operationCount() { return operations.load(); }

// Hashes the 65-byte uncompressed point with SHA-1 into 20 bytes. A null key or one without such a
// point gives an empty result, which storeKey turns into a bad parameter.
Bytes Keychain::publicKeyHash(const EVP_PKEY* key) {
  if (!key) return {};
  const Bytes point = uncompressedPoint(key);
  if (point.empty()) return {};
  Bytes digest(SHA_DIGEST_LENGTH);
  SHA1(point.data(), point.size(), digest.data());
  return digest;
}

}  // namespace zyl::platform
