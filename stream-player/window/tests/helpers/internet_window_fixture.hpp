#pragma once
// An internet window test on Qt's offscreen platform: the build's bundle,
// the player's fonts, a main queue and a folder for the client's defaults,
// the appearance and language a picture is taken in (light and English
// while the test runs, light and Indonesian after it), and a settle that
// drives both the main queue and Qt's posted events.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <string>

#include "platform/main_queue.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/window/zyl_style.hpp"
#include "stream-player/window/player_style.hpp"
#include "tests/support/offscreen_application.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::player::window_test {

class InternetWindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    look(false, true);
    PlayerStyle::registerFonts();
  }
  void TearDown() override { look(false, false); }
  static void look(bool dark, bool english) {
    host::apply(dark ? host::HostAppearancePreference::dark : host::HostAppearancePreference::light);
    host::HostLocalization::select(english ? host::HostLanguagePreference::english
                                           : host::HostLanguagePreference::indonesian);
  }
  void settle() {
    for (int round = 0; round < 5; ++round) {
      main.runPending();
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
    }
  }

  [[maybe_unused]] const bool offscreen = (zyl::test::OffscreenApplication::ensure(), true);
  zyl::test::ScopedEnvironment buildBundle{"ZYL_BUNDLE_ROOT", std::string(ZYL_BUILD_ROOT)};
  platform::TestMainQueue main;
  zyl::test::TempFolder folder;
};

}  // namespace zyl::player::window_test
