// What creation makes of the stored choices, and the access codes.
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "platform/keychain.hpp"
#include "platform/log.hpp"
#include "stream-ui/coordinator/tests/coordinator_fixture.hpp"

namespace zyl::ui {
namespace {

using platform::Json;
using test::CoordinatorFixture;
using T = ZYLMobileCoordinatorTesting;

// Each test puts a value in the defaults or the keychain, builds a coordinator with make(), and
// reads the result from its presentation or through the testing accessors. Where creation writes
// something back, flushDefaults() comes before the check of the stored value.
class CoordinatorCreation : public CoordinatorFixture {
 protected:
  // Reads through a new Keychain object, so the answer is what was stored and not what a
  // coordinator holds in memory. A nonzero status becomes nullopt, which never equals a code in
  // the tests' comparisons.
  std::optional<std::string> keychainCode() const {
    platform::Bytes value;
    if (platform::Keychain().copyPassword(ZYLMobileCoordinator::kAccessCodeService,
                                          ZYLMobileCoordinator::kAccessCodeAccount, value) != 0) {
      return std::nullopt;
    }
    return std::string(value.begin(), value.end());
  }
};

TEST_F(CoordinatorCreation, AValidStoredDraftBecomesTheSettings) {
  ZYLStreamingSettingsDraft draft;
  draft.framesPerSecond = 60;
  draft.hdr = true;
  // An invalid draft would be dropped on creation, so validity is settled first; a mismatch below
  // then points at the storing or the decoding.
  ASSERT_TRUE(draft.isValid());
  defaults().set(ZYLMobileCoordinator::kStreamingSettingsKey, draft.encoded());
  EXPECT_EQ(make()->presentation()->streamingSettings, draft);
}

TEST_F(CoordinatorCreation, AnInvalidOrUndecodableDraftLeavesTheInitialSettings) {
  ZYLStreamingSettingsDraft fast;
  fast.framesPerSecond = 90;
  fast.unlockFrameRate = false;
  // The first text decodes but breaks a rule, 90 frames without the unlocked frame rate. The
  // second is no JSON at all, and the third is valid JSON of the wrong shape, an array.
  const std::array<std::string, 3> stored{fast.encoded(), "\x01garbage{", "[]"};
  for (const auto& bytes : stored) {
    SCOPED_TRACE(bytes);
    defaults().set(ZYLMobileCoordinator::kStreamingSettingsKey, bytes);
    EXPECT_EQ(make()->presentation()->streamingSettings, startingRecord().streamingSettings);
  }
}

TEST_F(CoordinatorCreation, AStoredHostConfigurationRebuildsTheHostSettingsTexts) {
  ZYLHostConfiguration configuration;
  configuration.resolution = ZYLResolution::p1080;
  configuration.framesPerSecond = 60;
  configuration.audio = ZYLHostAudioRoute::microphone;
  configuration.response = ZYLFramePacing::smoothest;
  defaults().set(ZYLMobileCoordinator::kHostConfigurationKey, configuration.encoded());
  const auto shown = make()->presentation();
  EXPECT_EQ(shown->hostConfiguration, configuration);
  EXPECT_EQ(shown->hostSettings, ZYLHostSettingsPresentation("Follows Player settings", "Microphone", "Smoothest video"));

  // JSON cut off after a key replaces the good value under the same key, so the next coordinator
  // must fall back to the starting texts and keep nothing of the earlier ones.
  defaults().set(ZYLMobileCoordinator::kHostConfigurationKey, "{\"codec\":");
  EXPECT_EQ(make()->presentation()->hostSettings, startingRecord().hostSettings);
}

TEST_F(CoordinatorCreation, CameraRecipientsAreListedByNameOnlyWhenAllAreTexts) {
  // In key order the names would come out as b, A, c. The expected A, b, c shows that the rows are
  // sorted by name.
  defaults().set(ZYLMobileCoordinator::kCameraRecipientsKey, Json{{"f1", "b"}, {"f2", "A"}, {"f3", "c"}});
  std::vector<std::string> names;
  const auto shown = make()->presentation();
  for (const auto& row : shown->cameraTrustedDevices) {
    names.push_back(row.name());
    EXPECT_EQ(row.lastSeen(), "Previously approved");
    EXPECT_FALSE(row.localPeer());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"A", "b", "c"}));

  // One number among the values empties the whole list; the valid "b" is not shown on its own.
  defaults().set(ZYLMobileCoordinator::kCameraRecipientsKey, Json{{"f1", "b"}, {"f2", 7}});
  EXPECT_TRUE(make()->presentation()->cameraTrustedDevices.empty());
}

TEST_F(CoordinatorCreation, AMissingOrEmptyDeviceIDIsMadeAndStored) {
  // The three cases are no value, an empty text and a number. None of them can serve as an ID, so
  // each must lead to a new one.
  for (const std::optional<Json>& stored : {std::optional<Json>(), std::optional<Json>(""), std::optional<Json>(5)}) {
    defaults().restore(ZYLMobileCoordinator::kLocalDeviceIDKey, stored);
    const auto coordinator = make();
    const std::string& id = T::localDeviceID(*coordinator);
    // A made ID has the length of a UUID's text, 32 hex digits and 4 hyphens, with the letters in
    // lower case.
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef-"), std::string::npos) << id;
    flushDefaults();
    EXPECT_EQ(defaults().string(ZYLMobileCoordinator::kLocalDeviceIDKey), id);
  }
  // A stored text that is not empty is kept as it stands. This one has 7 characters and letters
  // outside the hex digits, so the form of a made ID is not demanded of a stored one.
  defaults().set(ZYLMobileCoordinator::kLocalDeviceIDKey, "Kept-ID");
  EXPECT_EQ(T::localDeviceID(*make()), "Kept-ID");
}

TEST_F(CoordinatorCreation, AnInvalidLegacyCodeIsReplacedInTheKeychainAndAValidOneMoved) {
  struct Row {
    std::string stored;
    bool kept;
  };
  // The rows break one rule each: lower case, three symbols, five symbols, the digit 0 and the
  // letter O. Only the last row is a valid code.
  const std::vector<Row> rows{{"abcd", false}, {"ABC", false}, {"ABCDE", false}, {"AB0D", false},
                              {"ABOD", false}, {"AB2D", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.stored);
    // A valid code already in the keychain is kept, so the one stored by the previous row has to
    // go before this row's legacy code is tried.
    platform::Keychain().deletePassword(ZYLMobileCoordinator::kAccessCodeService,
                                        ZYLMobileCoordinator::kAccessCodeAccount);
    defaults().set(ZYLMobileCoordinator::kLegacyAccessCodeKey, row.stored);
    const auto coordinator = make();
    const std::string code = T::accessCode(*coordinator);
    EXPECT_TRUE(ZYLMobileCoordinator::validAccessCode(code));
    // One comparison covers both outcomes: a moved code equals the stored text, while a
    // replacement is valid and so cannot equal an invalid one.
    EXPECT_EQ(code == row.stored, row.kept);
    EXPECT_EQ(coordinator->presentation()->connectionCode, code);
    flushDefaults();
    EXPECT_EQ(keychainCode(), code);
    EXPECT_FALSE(defaults().object(ZYLMobileCoordinator::kLegacyAccessCodeKey)) << "the clear copy stays";
  }
  // Only the owner may read the item.
  std::size_t items = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(platform::Keychain::defaultRoot())) {
    // Folders and names that begin with a dot are passed over; the remaining regular files count
    // as items.
    if (!entry.is_regular_file() || entry.path().filename().string().starts_with(".")) continue;
    struct stat info {};
    ASSERT_EQ(::stat(entry.path().c_str(), &info), 0);
    // The mask keeps the nine permission bits, and 0600 leaves read and write to the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << entry.path();
    ++items;
  }
  // Without this count an empty folder would let the loop above pass with nothing checked.
  EXPECT_GE(items, 1u);
}

TEST_F(CoordinatorCreation, TheKeychainCodeIsKeptAndAnInvalidOneReplaced) {
  // The lambda returns nothing because ASSERT_EQ needs a void function. A failed store ends the
  // lambda only, and the test goes on with its failure recorded.
  const auto store = [](std::string_view code) {
    ASSERT_EQ(platform::Keychain().setPassword(ZYLMobileCoordinator::kAccessCodeService,
                                               ZYLMobileCoordinator::kAccessCodeAccount, platform::asBytes(code)),
              0);
  };
  store("K7Q2");
  EXPECT_EQ(T::accessCode(*make()), "K7Q2");
  // The same symbols in lower case are invalid, so creation must make a new code instead of
  // raising the case.
  store("k7q2");
  const std::string replaced = T::accessCode(*make());
  EXPECT_TRUE(ZYLMobileCoordinator::validAccessCode(replaced));
  flushDefaults();
  EXPECT_EQ(keychainCode(), replaced);
  EXPECT_EQ(T::accessCode(*make()), replaced) << "the stored code lasts";
}

TEST_F(CoordinatorCreation, ACodeTheKeychainRefusesServesThisRunAndIsLoggedOnceWithoutIt) {
  // The capture's callback and the final loop both take this lock, so a line logged from another
  // thread cannot change the vector while it is read.
  std::mutex mutex;
  std::vector<std::string> lines;
  platform::log::ScopedCapture capture([&](platform::log::Level, std::string_view, std::string_view message) {
    std::lock_guard lock(mutex);
    lines.emplace_back(message);
  });
  // A file where the keychain's folder should be: nothing can be stored.
  const auto blocked = platform::Keychain::defaultRoot().parent_path() / "blocked";
  std::ofstream(blocked) << "not a folder";
  defaults().set(ZYLMobileCoordinator::kLegacyAccessCodeKey, "AB2D");
  // Calls create() directly, because this coordinator needs an environment whose keychain points
  // at the blocked path.
  const auto coordinator = ZYLMobileCoordinator::create(ZYLUIRole::player, startingRecord(), defaults(), trust,
                                                        scripted.scanner(), environment(platform::Keychain(blocked)));
  flushDefaults();
  EXPECT_EQ(T::accessCode(*coordinator), "AB2D");
  EXPECT_EQ(coordinator->presentation()->connectionCode, "AB2D");
  EXPECT_EQ(defaults().string(ZYLMobileCoordinator::kLegacyAccessCodeKey), "AB2D") << "kept until the keychain has it";
  std::lock_guard lock(mutex);
  std::size_t mentions = 0;
  for (const auto& line : lines) {
    // The code itself must not appear in any log line, whatever the line is about.
    EXPECT_EQ(line.find("AB2D"), std::string::npos) << line;
    mentions += line.find("access code") != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(mentions, 1u);
}

// Only the JSON boolean false turns the flag off. The text "false" and the number 0 have the wrong
// type and count as true, as does a value that is absent.
TEST_F(CoordinatorCreation, TheRequiresCodeFlagIsTrueUnlessABooleanSaysOtherwise) {
  const std::vector<std::pair<std::optional<Json>, bool>> rows{
      {std::nullopt, true}, {Json("false"), true}, {Json(0), true}, {Json(false), false}, {Json(true), true}};
  for (const auto& [stored, expected] : rows) {
    SCOPED_TRACE(stored ? stored->dump() : "missing");
    defaults().restore(ZYLMobileCoordinator::kRequiresCodeKey, stored);
    EXPECT_EQ(make()->presentation()->requiresConnectionCode, expected);
  }
}

TEST_F(CoordinatorCreation, CreationStartsNothing) {
  const auto coordinator = make();
  EXPECT_EQ(*scripted.scans, 0);
  EXPECT_EQ(*network.monitors, 0);
  EXPECT_FALSE(T::scanning(*coordinator));
  EXPECT_FALSE(T::codecStartup(*coordinator));
  EXPECT_EQ(T::artworkLimits(*coordinator).totalCost, 8'388'608);
  EXPECT_EQ(T::artworkLimits(*coordinator).count, 100);
}

TEST(CoordinatorAccessCodes, MadeCodesAreValidAndUniform) {
  constexpr int kCodes = 10'000;
  std::map<char, int> counts;
  for (int made = 0; made < kCodes; ++made) {
    const std::string code = ZYLMobileCoordinator::makeAccessCode();
    ASSERT_TRUE(ZYLMobileCoordinator::validAccessCode(code)) << code;
    for (const char symbol : code) ++counts[symbol];
  }
  // count() does not insert, whereas operator[] would add the symbol and spoil the size check
  // below. The 26 letters and 10 digits less these four leave 32 symbols.
  for (const char never : std::string("IO01")) EXPECT_EQ(counts.count(never), 0u) << never;
  ASSERT_EQ(counts.size(), 32u);
  // 31 degrees of freedom; above 75 happens about once in a million runs.
  const double expected = kCodes * 4 / 32.0;
  double chiSquare = 0;
  // With 40,000 symbols drawn, 1,250 of each are expected. A symbol seen 1,300 times adds 50 * 50
  // / 1,250 = 2 to the sum.
  for (const auto& [symbol, count] : counts) chiSquare += (count - expected) * (count - expected) / expected;
  EXPECT_LT(chiSquare, 75.0);
}

// The last row is four bytes long, two letters and one two-byte UTF-8 character, so a check of the
// length alone would accept it.
TEST(CoordinatorAccessCodes, ValidityIsExact) {
  const std::vector<std::pair<std::string, bool>> rows{
      {"AB2D", true}, {"ZZ99", true}, {"ab2d", false}, {" AB2D", false}, {"AB2D ", false}, {"AB2", false},
      {"AB2DE", false}, {"AB1D", false}, {"ABID", false}, {"", false}, {"AB\xC3\x84", false}};
  for (const auto& [code, valid] : rows) EXPECT_EQ(ZYLMobileCoordinator::validAccessCode(code), valid) << code;
}

}  // namespace
}  // namespace zyl::ui
