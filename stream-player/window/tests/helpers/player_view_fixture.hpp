#pragma once
// A player view test over a workspace fixture: the offscreen application,
// the light appearance and the Indonesian copy the screenshots are taken in,
// the player's fonts and the build's bundle, and a settle that drives both
// the workspace's main queue and Qt's posted events.
#include <QCoreApplication>
#include <QWidget>

#include <string>

#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/window/zyl_style.hpp"
#include "stream-player/window/player_style.hpp"
#include "tests/support/offscreen_application.hpp"
#include "tests/support/scoped_environment.hpp"

namespace zyl::player::window_test {

template <typename Base>
class PlayerViewFixture : public Base {
 protected:
  PlayerViewFixture() { zyl::test::OffscreenApplication::ensure(); }
  void SetUp() override {
    host::apply(host::HostAppearancePreference::light);
    host::HostLocalization::select(host::HostLanguagePreference::indonesian);
    PlayerStyle::registerFonts();
  }
  void TearDown() override {
    host::apply(host::HostAppearancePreference::light);
    Base::TearDown();
  }
  // Both queues: the workspace's announcements, then Qt's posted events.
  void settle() {
    for (int round = 0; round < 5; ++round) {
      this->mainQueue.runPending();
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
    }
  }
  // Shows `view` at `width` × `height` and lets it lay out.
  void showAt(QWidget& view, int width, int height) {
    view.resize(width, height);
    view.show();
    settle();
  }

  zyl::test::ScopedEnvironment buildBundle{"ZYL_BUNDLE_ROOT", std::string(ZYL_BUILD_ROOT)};
};

}  // namespace zyl::player::window_test
