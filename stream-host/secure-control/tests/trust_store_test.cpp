/*
 * Checks which pins ZYLTrustStore keeps for devices and addresses, and how it treats changed keys,
 * stale generations, damaged data and failing writes. The tests call the store and then read the
 * keychain item directly, so they compare what was really saved and not only what the store
 * reports. Some also write the item or break its folders first, to set the state the store must
 * cope with. Each test has its own temporary keychain.
 */
#include "stream-host/secure-control/trust_store.hpp"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "stream-host/secure-control/secure_control_error.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::host {
namespace {

using platform::Bytes;
using platform::Keychain;

const std::string kKeyA(64, 'a');
const std::string kKeyB(64, 'b');
const std::string kKeyC(64, 'c');

// The members depend on each other in declaration order: the keychain lives inside the folder and
// the store works on the keychain, so they must not be reordered.
class HostTrustStore : public testing::Test {
 protected:
  // The item's JSON, or null when there is none.
  nlohmann::json stored() const {
    // Reads past the store under test. Data that is not JSON makes parse throw and fails the test,
    // so damaged items are checked only after a pairing has rewritten them.
    Bytes data;
    if (keychain.copyPassword(ZYLTrustStore::service(), ZYLTrustStore::kAccount, data) != 0) return nullptr;
    return nlohmann::json::parse(data.begin(), data.end());
  }

  std::optional<ZYLSecureControlError> authorizeError(std::string_view identity, std::string_view fingerprint,
                                                      std::string_view address,
                                                      std::optional<std::uint64_t> generation = std::nullopt) {
    // Success becomes nullopt, so one comparison covers both the expected error and the expected
    // absence of one.
    try {
      store.authorize(identity, fingerprint, address, generation);
      return std::nullopt;
    } catch (const ZYLSecureControlError& error) {
      return error;
    }
  }

  test::TempFolder folder;
  Keychain keychain{folder.path() / "keychain"};
  ZYLTrustStore store{keychain};
};

// Saved pins are found again only under these names; a changed string would leave existing
// pairings out of reach.
TEST_F(HostTrustStore, NamesItsItemForThisPlatform) {
  EXPECT_EQ(ZYLTrustStore::service(), "id.zylstream.host.linux.secure-control");
  EXPECT_EQ(ZYLTrustStore::kAccount, "trusted-devices-v1");
}

TEST_F(HostTrustStore, PairingPinsDeviceAndAddress) {
  EXPECT_EQ(store.fingerprint("192.168.1.20"), std::nullopt);
  EXPECT_EQ(authorizeError("tv-1", kKeyA, "192.168.1.20", 0), std::nullopt);  // the current generation
  EXPECT_EQ(store.fingerprint("192.168.1.20"), kKeyA);
  // One pairing writes two entries with the same key, one for the device and one for the address
  // it came from.
  EXPECT_EQ(stored(), (nlohmann::json{{"device:tv-1", kKeyA}, {"peer:192.168.1.20", kKeyA}}));
  // A second store on the same keychain, like a later run, reads the pins.
  EXPECT_EQ(ZYLTrustStore(keychain).fingerprint("192.168.1.20"), kKeyA);
}

TEST_F(HostTrustStore, LaterPairingsAgainstTheStoredPins) {
  const auto initial = nlohmann::json{{"device:tv-1", kKeyA}, {"peer:10.0.0.5", kKeyA}};
  const struct {
    const char* name;
    std::string identity;
    std::string fingerprint;
    std::string address;
    std::optional<ZYLSecureControlError> error;
    nlohmann::json after;
  } cases[] = {
      {"same device, same key", "tv-1", kKeyA, "10.0.0.5", std::nullopt, initial},
      {"same device, new key", "tv-1", kKeyB, "10.0.0.9", ZYLSecureControlError::identityChanged(), initial},
      {"second device at the first one's address", "tv-2", kKeyC, "10.0.0.5", std::nullopt,
       {{"device:tv-1", kKeyA}, {"device:tv-2", kKeyC}, {"peer:10.0.0.5", kKeyC}}},
      {"same device at a new address", "tv-1", kKeyA, "10.0.0.6", std::nullopt,
       {{"device:tv-1", kKeyA}, {"peer:10.0.0.5", kKeyA}, {"peer:10.0.0.6", kKeyA}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rewrites the item without going through the store, so a case passes only if the store reads
    // the keychain again and does not keep pins from the case before.
    ASSERT_EQ(keychain.setPassword(ZYLTrustStore::service(), ZYLTrustStore::kAccount,
                                   platform::asBytes(initial.dump())),
              0);
    EXPECT_EQ(authorizeError(c.identity, c.fingerprint, c.address), c.error);
    EXPECT_EQ(stored(), c.after);
  }
}

TEST_F(HostTrustStore, AStaleGenerationIsRefusedWithoutTouchingTheKeychain) {
  ASSERT_EQ(store.generation(), 0u);
  // The counter is shared by all keychains in the process, so only the difference counts. It must
  // be compared before stored() runs, which uses the keychain itself.
  const auto before = Keychain::operationCount();
  // The store is at generation 0 and the caller brings 1: a number ahead of the store's is refused
  // as well.
  EXPECT_EQ(authorizeError("tv-1", kKeyA, "10.0.0.5", 1), ZYLSecureControlError::accessRevoked());
  EXPECT_EQ(Keychain::operationCount(), before);
  EXPECT_EQ(stored(), nullptr);
}

TEST_F(HostTrustStore, UnreadableDataIsAnEmptyStoreThatTheNextPairingRewrites) {
  // The samples break at different levels, among them text that is not JSON, JSON that is not an
  // object, and an object whose value is not a string.
  const std::string damaged[] = {"not json", "[1, 2]", R"({"peer:10.0.0.5": 7})", ""};
  for (const auto& data : damaged) {
    SCOPED_TRACE(data);
    ASSERT_EQ(keychain.setPassword(ZYLTrustStore::service(), ZYLTrustStore::kAccount, platform::asBytes(data)), 0);
    EXPECT_EQ(store.fingerprint("10.0.0.5"), std::nullopt);
    // Pairing succeeds because no old pin is recovered from the damaged data, so there is nothing
    // for the new key to contradict.
    EXPECT_EQ(authorizeError("tv-1", kKeyA, "10.0.0.5"), std::nullopt);
    EXPECT_EQ(stored(), (nlohmann::json{{"device:tv-1", kKeyA}, {"peer:10.0.0.5", kKeyA}}));
  }
}

TEST_F(HostTrustStore, WriteFailuresSayWhichWriteFailed) {
  const struct {
    const char* name;
    std::filesystem::path file;  // made a plain file to break the store there
    std::string text;
  } cases[] = {
      {"the keychain folder is a file", keychain.root(), "Gagal memperbarui trust perangkat"},
      {"the password folder is a file", keychain.root() / "generic", "Gagal menyimpan trust perangkat"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case left, whether a file or a folder. In the first case the root
    // itself then becomes a file; in the second the root is a real folder and only "generic"
    // inside it is blocked, so the failure comes at a later step with another text.
    std::filesystem::remove_all(keychain.root());
    std::filesystem::create_directories(c.file.parent_path());
    std::ofstream(c.file) << "in the way";
    // A lookup reports no pin when the keychain cannot be read; the pairing is what raises the
    // error.
    EXPECT_EQ(store.fingerprint("10.0.0.5"), std::nullopt);
    EXPECT_EQ(authorizeError("tv-1", kKeyA, "10.0.0.5"), ZYLSecureControlError::unavailable(c.text));
  }
}

}  // namespace
}  // namespace zyl::host
