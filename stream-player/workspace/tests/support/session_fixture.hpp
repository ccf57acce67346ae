#pragma once
// A workspace with desktop sessions that stay registered: each request's
// road parks at its media step, and a session's extensions are real ones
// over a host that answers every frame, reporting through the manager's
// features callback as the running features do. Time is the test clock.
#include <map>
#include <memory>
#include <string>

#include "platform/clock.hpp"
#include "platform/gamepad/fake_gamepad.hpp"
#include "stream-player/extensions/desktop_extensions.hpp"
#include "stream-player/extensions/tests/support/answering_host.hpp"
#include "stream-player/session/desktop_session_context.hpp"
#include "stream-player/session/extension_features.hpp"
#include "stream-player/workspace/tests/support/workspace_fixture.hpp"

namespace zyl::player::test {

class SessionFixture : public WorkspaceFixture {
 protected:
  using Record = DesktopSessions::Record;
  static constexpr const char* kHostKey =
      "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";

  std::shared_ptr<PlayerWorkspace> player(bool review = false) {
    auto made = make(review);
    made->desktop->steps.prepareMedia = [this](Record, PlayerStreamingPreferences, auto) { return parked(media); };
    return made;
  }

  // A catalog computer named `name` with a registered desktop session; its id.
  std::string computer(PlayerWorkspace& workspace, const std::string& name) {
    const std::string id = workspace.addComputer(name, "192.0.2." + std::to_string(++hosts));
    request(workspace, id);
    return id;
  }
  // Registers (or replaces) the desktop session of `id`.
  Record request(PlayerWorkspace& workspace, const std::string& id) {
    DesktopTarget target;
    target.computer = workspace.computer(id);
    target.hostID = "host-" + id + "-" + std::to_string(++hosts);
    target.fingerprint = kHostKey;
    target.localID = "player-1";
    target.internetAuthority = [] {};
    workspace.desktop->request(target, smart::DesktopMediaProfile(1920, 1080, 60, 20, "normal", "auto"),
                               PlayerStreamingPreferences{}, std::nullopt);
    return workspace.desktop->context(id);
  }
  // Started extensions with `scopes` on the session of `id`, a picture
  // just shown.
  std::shared_ptr<DesktopExtensions> attach(PlayerWorkspace& workspace, const std::string& id,
                                            std::uint16_t scopes = 4) {
    const Record record = workspace.desktop->context(id);
    DesktopExtensions::Settings settings;
    settings.target = record->target;
    settings.port = 48302;
    settings.session = std::string(32, 'b');
    settings.generation = std::string(32, 'c');
    settings.source = "gen-1";
    settings.scopes = scopes;
    settings.inputDevices = 7;
    auto host = std::make_shared<zyl::test::AnsweringHost>(kHostKey, "gen-1");
    hostOf[id] = host;
    auto opener = [host](const DesktopTarget& target, std::uint16_t, const ExtensionChannel::Names& names,
                                std::shared_ptr<smart::ZYLSmartSession>) {
      return ExtensionChannel::over(host, target, names);
    };
    auto extensions = DesktopExtensions::make(settings, opener, pads, [] { return true; });
    auto features = std::make_shared<ExtensionFeatures>(extensions);
    record->features = features;
    std::weak_ptr<DesktopSessions> manager = workspace.desktop;
    extensions->changed = [manager, id, weak = std::weak_ptr<ExtensionFeatures>(features)] {
      const auto desktop = manager.lock();
      const auto shown = weak.lock();
      if (desktop && shown) desktop->featuresChanged(id, shown);
    };
    extensions->markFrame(clock.now());
    EXPECT_EQ(finish(extensions->start()), nullptr);
    return extensions;
  }
  // A ready session of `id` with its window, holding the input.
  std::shared_ptr<DesktopExtensions> captured(PlayerWorkspace& workspace, const std::string& id) {
    auto extensions = attach(workspace, id);
    workspace.sessionReady(id, "Layar kerja");
    workspace.desktop->featuresChanged(id, workspace.desktop->context(id)->features);
    workspace.edit(id, [](ReviewSession& session) { session.inputCaptured = true; });
    runUntil([&] { return workspace.session(id).inputCaptured; });
    return extensions;
  }
  // The ops the host of `id` heard, in order.
  std::vector<std::string> actions(const std::string& id) { return hostOf.at(id)->actions(); }

  static PlayerWorkspace::Task<> parked(platform::OneShot<bool> until) { co_await until; }

  platform::ScopedTestClock clock;
  platform::OneShot<bool> media;  // never given: every road waits here
  std::map<std::string, std::shared_ptr<zyl::test::AnsweringHost>> hostOf;
  std::shared_ptr<platform::gamepad::FakeGamepadSystem> pads =
      std::make_shared<platform::gamepad::FakeGamepadSystem>();
  int hosts = 0;
};

}  // namespace zyl::player::test
