/*
 * Checks how host settings and the access code travel between memory and storage. Settings are
 * written to a defaults store and read back as a HostSettingsRecord, with defaults filled in and
 * ranges applied on reading. The access code takes its own path, through a keychain with the
 * defaults as an older source. All storage sits in a temporary folder, and the helpers open it
 * anew on each call, so what the tests read back has gone through the store and not through a
 * shared object.
 */
#include "stream-host/window/rules/host_settings_record.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "tests/support/temp_folder.hpp"

namespace zyl::host {
namespace {

using platform::Json;
using platform::UserDefaults;

class HostSettingsRecordTest : public ::testing::Test {
 protected:
  // Returns a new object on the same path each time, so a value set through one instance has to be
  // visible to the next.
  UserDefaults defaults() const { return UserDefaults(UserDefaults::kStandardDomain, folder.path() / "defaults"); }
  platform::Keychain keychain() const { return platform::Keychain(folder.path() / "keychain"); }
  // HDR counts as unavailable unless a test says otherwise, which is why a stored "hdr" of true
  // reads as false in the table below.
  HostSettingsRecord read(bool hdrAvailable = false) const { return HostSettingsRecord::read(defaults(), hdrAvailable); }

  test::TempFolder folder;
};

TEST_F(HostSettingsRecordTest, NothingStoredReadsAsTheDefaults) {
  // HDR is passed as available so that the false expected below comes from the missing value and
  // not from the machine.
  const auto record = read(true);
  EXPECT_EQ(record, HostSettingsRecord{});
  EXPECT_EQ(record.engine, ZYLStreamEngine::native);
  EXPECT_FALSE(record.mediaEncrypted);
  EXPECT_EQ(record.sourceMode, 0);
  EXPECT_EQ(std::vector<std::int64_t>({record.regionX, record.regionY, record.regionWidth, record.regionHeight}),
            std::vector<std::int64_t>({0, 0, 1280, 720}));
  EXPECT_EQ(record.videoCodec, 0);
  EXPECT_EQ(record.videoFECPercentage, 20);
  EXPECT_TRUE(record.restoreDisplayAfterStreaming);
  EXPECT_TRUE(record.remoteInput);
  EXPECT_FALSE(record.showCursor);
  EXPECT_FALSE(record.hdr);
  EXPECT_EQ(record.audioVolume, 100);
  EXPECT_FALSE(record.audioMuted);
  EXPECT_EQ(record.gamepadProfile, MacGamepadProfileSelection::automatic);
  EXPECT_EQ(record.tvAddress, ZYL_DEFAULT_RECEIVER_ADDRESS);
  EXPECT_EQ(record.physicalTVAddress, ZYL_DEFAULT_RECEIVER_ADDRESS);
  // An absent display reads as 0, which differs from a stored number that is out of range: that
  // one reads as no value.
  EXPECT_EQ(record.displayID, 0u);
  EXPECT_FALSE(record.audioOutputUID.has_value());
  EXPECT_EQ(readAccessCode(keychain(), defaults()), "");
}

TEST_F(HostSettingsRecordTest, StoredValuesAreClampedAsTabled) {
  struct Case {
    const char* key;
    Json stored;
    // A predicate rather than a value, because the fields under test have different types.
    std::function<bool(const HostSettingsRecord&)> expected;
  };
  using R = const HostSettingsRecord&;
  // Numbers outside a range move to its nearest end: videoCodec 9 becomes 2 and -1 becomes 0,
  // while a region's width and height stop at 2. Identifiers are not clamped, since a neighbouring
  // number would name another display: 2^32 + 5 would turn into 5 if cut to 32 bits, so it reads
  // as no value, while 4294967295 still fits. Unknown names fall back to the default, and matching
  // is case-sensitive, as "Smart" shows.
  const std::vector<Case> cases = {
      {"videoCodec", 9, [](R r) { return r.videoCodec == 2; }},
      {"videoCodec", -1, [](R r) { return r.videoCodec == 0; }},
      {"sourceMode", 6, [](R r) { return r.sourceMode == 5; }},
      {"encoderMode", 3, [](R r) { return r.encoderMode == 2; }},
      {"encoderTuning", 4, [](R r) { return r.encoderTuning == 3; }},
      {"scalingMode", 99, [](R r) { return r.scalingMode == 3; }},
      {"touchControlMode", 5, [](R r) { return r.touchControlMode == 4; }},
      {"audioMode", 3, [](R r) { return r.audioMode == 2; }},
      {"audioLayout", -7, [](R r) { return r.audioLayout == 0; }},
      {"applicationSelectedProfile", 3, [](R r) { return r.applicationSelectedProfile == 2; }},
      {"scalingProcessor", 7, [](R r) { return r.scalingProcessor == 1; }},
      {"chromaSampling", -2, [](R r) { return r.chromaSampling == 0; }},
      {"colorRange", 4, [](R r) { return r.colorRange == 1; }},
      {"displayConfiguration", 2, [](R r) { return r.displayConfiguration == 1; }},
      {"displayRefreshPolicy", 5, [](R r) { return r.displayRefreshPolicy == 1; }},
      {"mouseMode", 3, [](R r) { return r.mouseMode == 1; }},
      {"videoFECPercentage", -5, [](R r) { return r.videoFECPercentage == 0; }},
      {"videoFECPercentage", 300, [](R r) { return r.videoFECPercentage == 255; }},
      {"videoFECPercentage", 0, [](R r) { return r.videoFECPercentage == 0; }},
      {"regionX", -40, [](R r) { return r.regionX == 0; }},
      {"regionY", 17, [](R r) { return r.regionY == 17; }},
      {"regionWidth", 1, [](R r) { return r.regionWidth == 2; }},
      {"regionHeight", 3, [](R r) { return r.regionHeight == 3; }},
      {"regionHeight", -9, [](R r) { return r.regionHeight == 2; }},
      {"restoreDisplayAfterStreaming", false, [](R r) { return !r.restoreDisplayAfterStreaming; }},
      {"remoteInput", false, [](R r) { return !r.remoteInput; }},
      {"hdr", true, [](R r) { return !r.hdr; }},
      {"gamepadProfile", "dualSense", [](R r) { return r.gamepadProfile == MacGamepadProfileSelection::dualSense; }},
      {"gamepadProfile", "joystick", [](R r) { return r.gamepadProfile == MacGamepadProfileSelection::automatic; }},
      {"audioVolume", 140.5, [](R r) { return r.audioVolume == 100; }},
      {"audioVolume", -3, [](R r) { return r.audioVolume == 0; }},
      {"audioVolume", 42.5, [](R r) { return r.audioVolume == 42.5; }},
      {"displayID", (std::int64_t{1} << 32) + 5, [](R r) { return !r.displayID.has_value(); }},
      {"displayID", -1, [](R r) { return !r.displayID.has_value(); }},
      {"windowID", 4294967295LL, [](R r) { return r.windowID == 4294967295u; }},
      {"localStreamEngine.v1", "Smart", [](R r) { return r.engine == ZYLStreamEngine::native; }},
      {"localStreamEngine.v1", "smart", [](R r) { return r.engine == ZYLStreamEngine::smart; }},
      {"localMediaEncryption", "encrypted", [](R r) { return r.mediaEncrypted; }},
      {"localMediaEncryption", "yes", [](R r) { return !r.mediaEncrypted; }},
      {"tvAddress", "", [](R r) { return r.tvAddress.empty(); }},
      // A value of the wrong type reads as absent.
      {"videoFECPercentage", "12", [](R r) { return r.videoFECPercentage == 20; }},
      {"remoteInput", 0, [](R r) { return r.remoteInput; }},
  };
  for (const auto& c : cases) {
    auto stored = defaults();
    stored.set(c.key, c.stored);
    EXPECT_TRUE(c.expected(read())) << c.key << " = " << c.stored.dump();
    // The store outlives the loop pass, so the key is removed to keep one case from affecting the
    // next.
    stored.remove(c.key);
  }
}

TEST_F(HostSettingsRecordTest, HdrNeedsTheMachinesHdrCapture) {
  auto stored = defaults();
  // The stored wish stays the same for both reads; the result differs by the machine's ability
  // alone.
  stored.set("hdr", true);
  EXPECT_TRUE(read(true).hdr);
  EXPECT_FALSE(read(false).hdr);
}

TEST_F(HostSettingsRecordTest, WriteStoresWhatReadGivesBackAndLeavesUnchosenKeysAlone) {
  auto stored = defaults();
  // These keys get values that differ from a new record's, so any key that write touches without
  // being told to shows up below.
  stored.set("gamepadProfile", "dualShock4");
  stored.set("audioOutputUID", "speaker");
  stored.set("microphoneID", "mic-1");
  stored.set("displayID", 7);
  stored.set("applicationBundleID", "kept.desktop");
  stored.set("audioVolume", 30);

  HostSettingsRecord record;
  // Surrounding spaces, tabs and newlines are gone when the address is read back.
  record.tvAddress = " \n192.168.1.40\t";
  record.sourceMode = 3;
  record.regionWidth = 1;
  record.videoFECPercentage = 300;
  // A new record holds "automatic", which would replace the stored dualShock4. Clearing the
  // optional means "no choice made" and leaves the key alone.
  record.gamepadProfile.reset();
  record.muteLocalAudio = true;
  // No source has been assigned yet, so the stored display 7 and the application id must survive
  // this write.
  record.write(stored);

  const auto back = read();
  EXPECT_EQ(back.tvAddress, "192.168.1.40");
  EXPECT_EQ(back.sourceMode, 3);
  EXPECT_EQ(stored.integer("regionWidth"), 1);  // as typed; shown as 2
  EXPECT_EQ(back.regionWidth, 2);
  // The range is applied on reading, so an excessive 300 comes back as 255.
  EXPECT_EQ(back.videoFECPercentage, 255);
  EXPECT_EQ(back.gamepadProfile, MacGamepadProfileSelection::dualShock4);
  EXPECT_EQ(back.audioOutputUID, "speaker");
  EXPECT_EQ(back.microphoneID, "mic-1");
  EXPECT_EQ(back.displayID, 7u);
  EXPECT_EQ(back.applicationBundleID, "kept.desktop");
  // The new record carries a volume of 100, yet 30 remains: write does not store the volume.
  EXPECT_EQ(back.audioVolume, 30);
  EXPECT_TRUE(back.muteLocalAudio);

  // A source without an application is a choice too. It stores display 9 and removes the old
  // application id, whereas having no source changes neither.
  record.source = HostSettingsRecord::Source{9, 0, std::nullopt};
  record.write(stored);
  EXPECT_EQ(read().displayID, 9u);
  EXPECT_FALSE(stored.object("applicationBundleID").has_value());
  record.source = HostSettingsRecord::Source{2, 0, "org.example.Game.desktop"};
  record.write(stored);
  EXPECT_EQ(read().applicationBundleID, "org.example.Game.desktop");

  // Three calls to write have left the engine key unset; storing the engine and the encryption
  // takes writeEngine.
  EXPECT_FALSE(stored.object("localStreamEngine.v1").has_value());
  record.engine = ZYLStreamEngine::smart;
  record.mediaEncrypted = true;
  record.writeEngine(stored);
  EXPECT_EQ(read().engine, ZYLStreamEngine::smart);
  EXPECT_EQ(stored.string("localMediaEncryption"), "encrypted");
}

TEST_F(HostSettingsRecordTest, TheAccessCodeLivesInTheKeychain) {
  auto stored = defaults();
  stored.set("accessCode", "ab12");
  EXPECT_EQ(readAccessCode(keychain(), stored), "ab12");  // migrated from the defaults

  // Saving trims the code, turns it into upper case and, once the keychain has accepted it,
  // removes the copy in the defaults.
  ASSERT_EQ(saveAccessCode(" ab12\n", keychain(), stored), platform::kKeychainSuccess);
  EXPECT_FALSE(stored.object("accessCode").has_value());
  EXPECT_EQ(readAccessCode(keychain(), stored), "AB12");
  platform::Bytes raw;
  // Reads the stored bytes directly, to show that the code was already normalised when saved and
  // is not merely tidied on reading.
  ASSERT_EQ(keychain().copyPassword(kAccessCodeService, kAccessCodeKey, raw), platform::kKeychainSuccess);
  EXPECT_EQ(std::string(raw.begin(), raw.end()), "AB12");
  // The code's files may be read and written by their owner alone (0600). Entries that are not
  // regular files are skipped, and the folder itself is checked afterwards for 0700.
  for (const auto& entry : std::filesystem::directory_iterator(keychain().root())) {
    struct stat info {};
    ASSERT_EQ(::stat(entry.path().c_str(), &info), 0);
    if (S_ISREG(info.st_mode)) {
      EXPECT_EQ(info.st_mode & 0777, 0600u) << entry.path();
    }
  }
  struct stat root {};
  ASSERT_EQ(::stat(keychain().root().c_str(), &root), 0);
  EXPECT_EQ(root.st_mode & 0777, 0700u);

  // The keychain's code wins over an older copy in the defaults.
  stored.set("accessCode", "ZZZZ");
  EXPECT_EQ(readAccessCode(keychain(), stored), "AB12");
}

TEST_F(HostSettingsRecordTest, OnlyFourCharacterCodesAreRead) {
  // Length is counted in characters, not bytes: "ÄB12" takes five bytes in UTF-8 but is four
  // characters long, so it is accepted. Codes of three or five characters read as empty.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ABCDE", ""}, {"ABC", ""}, {"", ""}, {"ÄB12", "ÄB12"}, {"AB12", "AB12"}};
  for (const auto& [code, shown] : cases) {
    ASSERT_EQ(keychain().setPassword(kAccessCodeService, kAccessCodeKey, platform::asBytes(code)),
              platform::kKeychainSuccess);
    EXPECT_EQ(readAccessCode(keychain(), defaults()), shown) << code;
  }
  // With the keychain entry gone, reading falls back to the defaults, where the same length rule
  // applies.
  ASSERT_EQ(keychain().deletePassword(kAccessCodeService, kAccessCodeKey), platform::kKeychainSuccess);
  auto stored = defaults();
  stored.set("accessCode", "ABCDE");
  EXPECT_EQ(readAccessCode(keychain(), stored), "");
}

TEST_F(HostSettingsRecordTest, ACodeTheFieldCannotShowIsHeldAndSavedAsItIs) {
  struct Case {
    std::string stored;
    // The first member is what the field shows, the second a code held aside because the field
    // cannot show it. At most one of them carries a code.
    RestoredAccessCode restored;
  };
  // Upper case is applied first, so "ab34" fits the field as "AB34" and "a-12" is held as "A-12".
  // An empty code leaves both parts empty, with nothing held.
  const std::vector<Case> cases = {
      {"ab34", {"AB34", std::nullopt}},
      {"ab12", {"", "AB12"}},  // 1 is not in the field's alphabet
      {"AB12", {"", "AB12"}},
      {"a-12", {"", "A-12"}},
      {"", {"", std::nullopt}},
  };
  for (const auto& c : cases) {
    const auto restored = restoredAccessCode(c.stored);
    EXPECT_EQ(restored, c.restored) << c.stored;
    // Untouched, the field saves what was stored; a typed code replaces it.
    EXPECT_EQ(accessCodeToSave(restored.field, restored.held), c.restored.held.value_or(c.restored.field)) << c.stored;
    EXPECT_EQ(accessCodeToSave("CD56", restored.held), "CD56") << c.stored;
  }
  // The note quotes the held code in curly quotation marks, so the user can see which code is
  // still in force.
  EXPECT_NE(heldAccessCodeNote("A-12").find("\u201cA-12\u201d"), std::string::npos);
}

TEST_F(HostSettingsRecordTest, AnUnusableKeychainReadsEmptyAndAFailedWriteKeepsTheDefaults) {
  // A keychain folder that is a file can be neither read nor written.
  const auto blocked = folder.path() / "blocked";
  { std::ofstream(blocked) << "x"; }
  const platform::Keychain unusable(blocked);
  auto stored = defaults();
  stored.set("accessCode", "AB12");
  // The defaults hold a valid code, but it is not used: a keychain that fails is not treated like
  // one without an entry.
  EXPECT_EQ(readAccessCode(unusable, stored), "");
  EXPECT_NE(saveAccessCode("CD34", unusable, stored), platform::kKeychainSuccess);
  // The copy in the defaults may be removed only after the keychain has taken the new code.
  // Removing it earlier would leave no code at all after this failure.
  EXPECT_EQ(stored.string("accessCode"), "AB12");
}

}  // namespace
}  // namespace zyl::host
