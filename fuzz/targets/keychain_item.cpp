// The keychain's item reader over damaged item files: a generic password, a
// private key or a certificate, written in the item format ("ZKI1", length,
// payload, SHA-256) with the checksum fixed up so the reader gets past it,
// then damaged as the input says (magic, length, checksum, size). A payload
// may also be the genuine key item edited byte by byte. What
// reads back is exactly what a sound file holds; anything else reads as a
// corrupt item, never as another value.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzz_target.hpp"
#include "fuzz/small_quarantine.hpp"
#include "platform/keychain.hpp"
#include "platform/unique_fd.hpp"

namespace {

namespace fs = std::filesystem;
using zyl::fuzz::FuzzInput;
using namespace zyl::platform;

constexpr std::string_view kService = "svc";
constexpr std::string_view kAccount = "acct";
constexpr std::string_view kTag = "tag";

// One keychain folder for the whole run, removed at exit.
class Store {
 public:
  Store() {
    char pattern[] = "/dev/shm/zyl-fuzz-keychain-XXXXXX";
    ZYL_FUZZ_CHECK(::mkdtemp(pattern) != nullptr);
    root_ = fs::path(pattern) / "keychain";
    keychain_ = Keychain(root_);
    // The keychain lays out its folders and names the files; the target
    // only overwrites them.
    UniqueEvpPkey key;
    ZYL_FUZZ_CHECK(keychain_.setPassword(kService, kAccount, asBytes("v")) == kKeychainSuccess);
    ZYL_FUZZ_CHECK(keychain_.createPrivateKey(asBytes(kTag), key) == kKeychainSuccess);
    passwordItem_ = onlyFileBelow(root_ / "generic");
    keyItem_ = onlyFileBelow(root_ / "keys");
    genuineKey_ = itemPayload(keyItem_);
    std::vector<KeychainKey> keys;
    ZYL_FUZZ_CHECK(keychain_.copyPrivateKeys(asBytes(kTag), keys) == kKeychainSuccess && keys.size() == 1);
    keyLabel_ = keys[0].applicationLabel;
    ZYL_FUZZ_CHECK(keychain_.addCertificate("c", Bytes(20, 1), Bytes{0x30, 0x00}) == kKeychainSuccess);
    certificateFolder_ = onlyFileBelow(root_ / "certificates").parent_path();
  }
  ~Store() {
    std::error_code ignored;
    fs::remove_all(root_.parent_path(), ignored);
  }

  const Keychain& keychain() const { return keychain_; }
  const Bytes& genuineKey() const { return genuineKey_; }
  const Bytes& keyLabel() const { return keyLabel_; }
  const fs::path& passwordItem() const { return passwordItem_; }
  const fs::path& keyItem() const { return keyItem_; }

  // The file of a certificate item under `hash`, written by the keychain
  // as the folder's only item.
  fs::path certificateItem(ByteView hash) const {
    for (const auto& entry : fs::directory_iterator(certificateFolder_)) fs::remove(entry.path());
    ZYL_FUZZ_CHECK(keychain_.addCertificate("c", hash, Bytes{0x30, 0x00}) == kKeychainSuccess);
    return onlyFileBelow(certificateFolder_);
  }

 private:
  static fs::path onlyFileBelow(const fs::path& folder) {
    std::optional<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (!entry.is_regular_file()) continue;
      ZYL_FUZZ_CHECK(!found);
      found = entry.path();
    }
    ZYL_FUZZ_CHECK(found.has_value());
    return *found;
  }
  static Bytes itemPayload(const fs::path& file) {
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    Bytes bytes(static_cast<std::size_t>(fs::file_size(file)));
    ZYL_FUZZ_CHECK(fd && ::read(fd.get(), bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
    return Bytes(bytes.begin() + 8, bytes.end() - SHA256_DIGEST_LENGTH);
  }

  fs::path root_;
  Keychain keychain_{"/nonexistent"};
  fs::path passwordItem_;
  fs::path keyItem_;
  fs::path certificateFolder_;
  Bytes genuineKey_;
  Bytes keyLabel_;
};

// The payload in the item format, then damaged as the input says. Whether
// the result is still a sound item is returned.
bool writeItem(const fs::path& file, const Bytes& payload, FuzzInput& in) {
  Bytes bytes = {'Z', 'K', 'I', '1'};
  const auto length = static_cast<std::uint32_t>(payload.size());
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(length >> shift));
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  std::uint8_t digest[SHA256_DIGEST_LENGTH];
  SHA256(payload.data(), payload.size(), digest);
  bytes.insert(bytes.end(), digest, digest + SHA256_DIGEST_LENGTH);

  bool sound = true;
  const std::uint8_t damage = in.u8();
  if ((damage & 0x0F) == 1 && !bytes.empty()) {
    const std::size_t at = in.u16() % bytes.size();
    const std::uint8_t flip = in.u8() | 1;
    bytes[at] ^= flip;
    sound = false;  // magic, length, payload or checksum: any change breaks the item
  } else if ((damage & 0x0F) == 2) {
    const std::size_t size = in.u16() % (bytes.size() + 1);
    sound = size == bytes.size();
    bytes.resize(size);
  } else if ((damage & 0x0F) == 3) {
    const auto extra = in.take(in.u8());
    bytes.insert(bytes.end(), extra.begin(), extra.end());
    sound = extra.empty();
  }

  UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  ZYL_FUZZ_CHECK(fd && ::fchmod(fd.get(), 0600) == 0);
  ZYL_FUZZ_CHECK(::write(fd.get(), bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
  return sound;
}

bool isP256Pkcs8(const Bytes& der) {
  const unsigned char* cursor = der.data();
  UniqueEvpPkey key(d2i_AutoPrivateKey(nullptr, &cursor, static_cast<long>(der.size())));
  if (!key || cursor != der.data() + der.size() || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_EC) return false;
  char curve[64] = {};
  std::size_t length = 0;
  return EVP_PKEY_get_utf8_string_param(key.get(), "group", curve, sizeof curve, &length) == 1 &&
         std::string_view(curve) == "prime256v1";
}

// Bytes of the input, or a genuine payload edited at a few places.
Bytes payloadFrom(FuzzInput& in, const Bytes& genuine) {
  if ((in.u8() & 1) == 0 || genuine.empty()) {
    const auto raw = in.chunk();
    return Bytes(raw.begin(), raw.end());
  }
  Bytes edited = genuine;
  for (int edits = in.u8() % 4; edits > 0 && !edited.empty(); --edits) edited[in.u16() % edited.size()] = in.u8();
  return edited;
}

// A certificate's public key hash: 1 to 24 bytes, never empty even where
// the input ran out.
Bytes nameFrom(FuzzInput& in) {
  const auto taken = in.take(1 + in.u8() % 24);
  return taken.empty() ? Bytes{'n'} : Bytes(taken.begin(), taken.end());
}

void password(const Store& store, FuzzInput& in) {
  const Bytes payload = payloadFrom(in, {});
  const bool sound = writeItem(store.passwordItem(), payload, in);
  Bytes value{0xEE};
  const auto status = store.keychain().copyPassword(kService, kAccount, value);
  ZYL_FUZZ_CHECK(status == (sound ? kKeychainSuccess : kKeychainCorruptItem));
  ZYL_FUZZ_CHECK(sound ? value == payload : value == Bytes{0xEE});
}

void privateKey(const Store& store, FuzzInput& in) {
  const Bytes payload = payloadFrom(in, store.genuineKey());
  const bool sound = writeItem(store.keyItem(), payload, in);
  std::vector<KeychainKey> keys;
  const auto status = store.keychain().copyPrivateKeys(asBytes(kTag), keys);
  if (status != kKeychainSuccess) {
    ZYL_FUZZ_CHECK(status == kKeychainCorruptItem && keys.empty());
    ZYL_FUZZ_CHECK(!sound || !isP256Pkcs8(payload));
    return;
  }
  ZYL_FUZZ_CHECK(sound && isP256Pkcs8(payload) && keys.size() == 1);
  ZYL_FUZZ_CHECK(keys[0].ellipticCurve && keys[0].sizeInBits == 256);
  ZYL_FUZZ_CHECK(keys[0].applicationLabel == store.keyLabel());
  UniqueEvpPkey first;
  ZYL_FUZZ_CHECK(store.keychain().copyPrivateKey(asBytes(kTag), first) == kKeychainSuccess);
  ZYL_FUZZ_CHECK(EVP_PKEY_eq(first.get(), keys[0].key.get()) == 1);
}

void certificate(const Store& store, FuzzInput& in) {
  const Bytes payload = payloadFrom(in, {});
  const Bytes hash = nameFrom(in);
  const bool sound = writeItem(store.certificateItem(hash), payload, in);
  // A certificate item is the label's length (4 bytes), the label and the DER.
  std::optional<std::pair<std::string, Bytes>> expected;
  if (sound && payload.size() >= 4) {
    const std::size_t labelLength = (std::size_t{payload[0]} << 24) | (std::size_t{payload[1]} << 16) |
                                    (std::size_t{payload[2]} << 8) | payload[3];
    if (labelLength < payload.size() - 4)
      expected = {{std::string(payload.begin() + 4, payload.begin() + 4 + static_cast<std::ptrdiff_t>(labelLength)),
                   Bytes(payload.begin() + 4 + static_cast<std::ptrdiff_t>(labelLength), payload.end())}};
  }
  Bytes der{0xEE};
  const auto byHash = store.keychain().copyCertificate(hash, der);
  ZYL_FUZZ_CHECK(byHash == (expected ? kKeychainSuccess : kKeychainCorruptItem));
  if (expected) ZYL_FUZZ_CHECK(der == expected->second);

  KeychainCertificate found;
  const std::string label = expected ? expected->first : std::string("c");
  const auto byLabel = store.keychain().copyCertificateLabelled(label, found);
  ZYL_FUZZ_CHECK(byLabel == (expected ? kKeychainSuccess : kKeychainCorruptItem));
  if (expected) {
    ZYL_FUZZ_CHECK(found.label == expected->first && found.der == expected->second);
    ZYL_FUZZ_CHECK(found.publicKeyHash == hash);
  }
}

}  // namespace

ZYL_FUZZ_TARGET(keychain_item) {
  static const Store store;
  FuzzInput in(input);
  switch (in.u8() % 3) {
    case 0: password(store, in); break;
    case 1: privateKey(store, in); break;
    default: certificate(store, in); break;
  }
}
