#include "stream-host/service/pairing_preferences.hpp"

#include <fstream>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "codec-preparation/file_error.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::host {
namespace {

namespace fs = std::filesystem;
using Preferences = ZYLPairingPreferences;

class PairingPreferencesTest : public testing::Test {
 protected:
  std::optional<std::string> keychainCode() {
    platform::Bytes value;
    if (keychain.copyPassword(Preferences::kKeychainService, Preferences::kKeychainAccount, value) != 0) return {};
    return std::string(value.begin(), value.end());
  }

  zyl::test::TempFolder folder;
  platform::UserDefaults defaults{"com.zyl.test", folder.path() / "config"};
  platform::Keychain keychain{folder.path() / "keychain"};
};

// The error and its code in the codec inventory's file-error category.
template <typename Call>
std::error_code thrownBy(Call call) {
  try {
    call();
  } catch (const std::system_error& error) {
    return error.code();
  }
  return {};
}

TEST_F(PairingPreferencesTest, RequirementDefaultsToFalseAndFailedWritesAreUndone) {
  EXPECT_FALSE(Preferences::required(defaults));
  Preferences::setRequired(true, defaults);
  EXPECT_TRUE(Preferences::required(platform::UserDefaults("com.zyl.test", folder.path() / "config")));

  // A directory where the defaults file belongs: the write fails, even for root.
  fs::remove(defaults.file());
  fs::create_directories(defaults.file() / "occupied");
  const auto code = thrownBy([&] { Preferences::setRequired(false, defaults); });
  EXPECT_EQ(code, codec::make_error_code(codec::FileError::fileWriteUnknown));
  EXPECT_EQ(code.value(), 512);
  EXPECT_TRUE(Preferences::required(defaults));
}

TEST_F(PairingPreferencesTest, ANewCodeIsMadeOnceAndKeptInTheKeychain) {
  const auto code = Preferences::localCode(defaults, keychain);
  EXPECT_TRUE(Preferences::validCode(code)) << code;
  EXPECT_EQ(keychainCode(), code);
  EXPECT_FALSE(defaults.object("pairingCode"));
  EXPECT_EQ(Preferences::localCode(defaults, keychain), code);
}

TEST_F(PairingPreferencesTest, InvalidStoredCodesAreReplacedAndValidOnesKept) {
  const std::pair<const char*, bool> cases[] = {
      {"AB2Z", true}, {"9HJK", true}, {"ab2z", false}, {"AB2", false}, {"AB2ZX", false},
      {"AB0Z", false}, {"AB1Z", false}, {"ABIZ", false}, {"ABOZ", false}, {"", false},
  };
  for (const auto& [stored, kept] : cases) {
    ASSERT_EQ(keychain.setPassword(Preferences::kKeychainService, Preferences::kKeychainAccount,
                                   platform::asBytes(stored)),
              0);
    const auto code = Preferences::localCode(defaults, keychain);
    EXPECT_TRUE(Preferences::validCode(code)) << stored;
    EXPECT_EQ(code == stored, kept) << stored << " → " << code;
  }
}

TEST_F(PairingPreferencesTest, ACodeLeftInTheDefaultsMovesToTheKeychainOnce) {
  defaults.set("pairingCode", "WXYZ");
  EXPECT_EQ(Preferences::localCode(defaults, keychain), "WXYZ");
  EXPECT_FALSE(defaults.object("pairingCode"));
  EXPECT_EQ(keychainCode(), "WXYZ");

  // An invalid one is dropped; the keychain's code stays.
  defaults.set("pairingCode", "wxyz");
  EXPECT_EQ(Preferences::localCode(defaults, keychain), "WXYZ");
  EXPECT_FALSE(defaults.object("pairingCode"));
}

TEST_F(PairingPreferencesTest, ConcurrentFirstCallsShareOneCode) {
  std::vector<std::string> codes(8);
  {
    std::vector<std::jthread> threads;
    for (auto& code : codes) threads.emplace_back([&] { code = Preferences::localCode(defaults, keychain); });
  }
  EXPECT_EQ(std::set<std::string>(codes.begin(), codes.end()).size(), 1u);
  EXPECT_EQ(keychainCode(), codes.front());
}

TEST_F(PairingPreferencesTest, AnUnwritableKeychainFailsWithWriteUnknown) {
  const platform::Keychain blocked{folder.path() / "blocked"};
  fs::create_directories(folder.path());
  std::ofstream(folder.path() / "blocked") << "not a folder";
  EXPECT_EQ(thrownBy([&] { Preferences::localCode(defaults, blocked); }),
            codec::make_error_code(codec::FileError::fileWriteUnknown));
}

}  // namespace
}  // namespace zyl::host
