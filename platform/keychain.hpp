#pragma once
// The keychain: a file store of generic passwords, P-256 private keys and
// certificates in a private folder (0700, files 0600) that no other user can
// have put there or can move.
//
// Every item is one file whose name is the base64url form of its identifying
// bytes, so service, account and tag never become path parts of their own.
// Writes go to a temporary name, are synced and renamed into place; a shared
// flock on the folder's lock file serialises readers against writers across
// threads and processes. Files carry a length and a SHA-256 so that a damaged
// item reads as corrupt, never as empty. Keys rest unencrypted, like items of
// an unlocked keychain.
//
// Every operation returns a status: 0 for success, kKeychainItemNotFound
// when no such item exists, another negative code for every other failure.
// A Keychain is a cheap value; any number of them may share one folder and
// every method may be called from any thread. Every item operation of every
// Keychain in the process is counted (operationCount), so tests can show
// that a path never reached the store.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <openssl/evp.h>

namespace zyl::platform {

using KeychainStatus = std::int32_t;
inline constexpr KeychainStatus kKeychainSuccess = 0;
inline constexpr KeychainStatus kKeychainItemNotFound = -25300;
inline constexpr KeychainStatus kKeychainDuplicateItem = -25299;
inline constexpr KeychainStatus kKeychainRefused = -25293;   // permission denied
inline constexpr KeychainStatus kKeychainIOError = -36;      // unusable folder, failed read or write
inline constexpr KeychainStatus kKeychainCorruptItem = -26275;
inline constexpr KeychainStatus kKeychainBadParameter = -50;  // empty or over-long name, bad argument
inline constexpr KeychainStatus kKeychainKeyGeneration = -67673;

struct EvpPkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using UniqueEvpPkey = std::unique_ptr<EVP_PKEY, EvpPkeyFree>;

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// A stored private key with the attributes a search returns.
struct KeychainKey {
  UniqueEvpPkey key;
  bool ellipticCurve = false;  // key type EC on a prime curve
  int sizeInBits = 0;
  Bytes applicationLabel;      // Keychain::publicKeyHash of the key
};

// A stored certificate with its attributes.
struct KeychainCertificate {
  std::string label;
  Bytes publicKeyHash;
  Bytes der;
};

inline ByteView asBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A failing status raised as an error, where a caller passes the store's
// own status on.
class KeychainError : public std::exception {
 public:
  explicit KeychainError(KeychainStatus status);
  KeychainStatus status() const { return status_; }
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  KeychainStatus status_;
  std::string text_;
};

class Keychain {
 public:
  // $ZYL_KEYCHAIN_DIR, else $XDG_DATA_HOME/zyl-stream/keychain, else
  // ~/.local/share/zyl-stream/keychain.
  static std::filesystem::path defaultRoot();

  // The folder at defaultRoot(). Only a root named explicitly, here by
  // $ZYL_KEYCHAIN_DIR, may be a link (private_folder.hpp has the rules
  // for every folder on the way).
  Keychain();
  // The folder `root`, named explicitly: it may be a link.
  explicit Keychain(std::filesystem::path root);
  // A keychain whose items live in this process's memory only, shared by
  // its copies, with the same statuses as a folder's: for exercising what
  // reads the keychain where a folder's system calls would cost more than
  // the reading.
  static Keychain inMemory();
  const std::filesystem::path& root() const { return root_; }

  // Generic passwords, identified by (service, account).
  KeychainStatus copyPassword(std::string_view service, std::string_view account, Bytes& value) const;
  KeychainStatus addPassword(std::string_view service, std::string_view account, ByteView value) const;
  KeychainStatus updatePassword(std::string_view service, std::string_view account, ByteView value) const;
  KeychainStatus setPassword(std::string_view service, std::string_view account, ByteView value) const;
  KeychainStatus deletePassword(std::string_view service, std::string_view account) const;
  // Not found when the service has no item.
  KeychainStatus deleteAllPasswords(std::string_view service) const;
  // Accounts in byte order; not found when the service has no item.
  KeychainStatus listAccounts(std::string_view service, std::vector<std::string>& accounts) const;

  // P-256 private keys under an application tag. Within a tag a key is
  // identified by its application label, so one tag may hold several keys.
  // The first key under the tag (in label order).
  KeychainStatus copyPrivateKey(ByteView tag, UniqueEvpPkey& key) const;
  // Every key under the tag, in label order; not found when there is none.
  KeychainStatus copyPrivateKeys(ByteView tag, std::vector<KeychainKey>& keys) const;
  // Creates a key inside the store; duplicate when the tag holds any key.
  KeychainStatus createPrivateKey(ByteView tag, UniqueEvpPkey& key) const;
  // Stores a P-256 private key under the tag beside any others there;
  // duplicate when this key is stored under it already.
  KeychainStatus addPrivateKey(ByteView tag, const EVP_PKEY* key) const;
  // Removes every key under the tag.
  KeychainStatus deletePrivateKey(ByteView tag) const;

  // Certificates (DER) with a label, found by the public-key hash of the key
  // they carry (one per hash) or by their label.
  KeychainStatus addCertificate(std::string_view label, ByteView publicKeyHash, ByteView der) const;
  KeychainStatus copyCertificate(ByteView publicKeyHash, Bytes& der) const;
  // The first certificate (in public-key-hash order) carrying `label`.
  KeychainStatus copyCertificateLabelled(std::string_view label, KeychainCertificate& certificate) const;
  KeychainStatus deleteCertificate(ByteView publicKeyHash) const;

  struct MemoryItems;

  // Item operations made so far by all Keychains of this process.
  static std::uint64_t operationCount();

  // The application label of a key and the public-key hash attribute of its
  // certificate: SHA-1 of the uncompressed public point. Empty on failure.
  static Bytes publicKeyHash(const EVP_PKEY* key);

 private:
  std::filesystem::path root_;
  bool rootMayBeLink_ = true;
  std::shared_ptr<MemoryItems> memory_;  // null: the items are files below root_
};

}  // namespace zyl::platform
