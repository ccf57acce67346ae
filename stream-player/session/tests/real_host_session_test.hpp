// The player's session manager against `zyl-test-host-peer` in a network
// namespace of the test's own, decoding with the codec layer's real
// decoders, and what such tests read back: the task outcomes, the host's
// input log.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "codec-preparation/video_decode_session.hpp"
#include "platform/audio_output.hpp"
#include "platform/json.hpp"
#include "platform/main_task.hpp"
#include "platform/user_defaults.hpp"
#include "stream-player/peer/tests/host_peer_pairing.hpp"
#include "stream-player/session/desktop_session_context.hpp"
#include "stream-player/session/desktop_sessions.hpp"
#include "stream-player/session/extension_features.hpp"
#include "tests/support/host_peer/host_peer_test.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::test {

// A key record as the host's injector reads it: a set 1 scan code.
inline platform::Json keyRecord(int scan, bool down) {
  return platform::Json{{"kind", "key"}, {"scan", scan}, {"extended", false}, {"down", down}};
}

// The events of the host peer's input log (`--input-log`), in order.
inline std::vector<platform::Json> loggedInput(const std::filesystem::path& log) {
  std::vector<platform::Json> events;
  std::ifstream file(log);
  for (std::string line; std::getline(file, line);) {
    const platform::Json event = platform::Json::parse(line, nullptr, false);
    if (event.is_object()) events.push_back(event);
  }
  return events;
}

// The key events of the host peer's input log: key code and whether it
// went down, in order.
inline std::vector<std::pair<int, bool>> loggedKeys(const std::filesystem::path& log) {
  std::vector<std::pair<int, bool>> keys;
  for (const platform::Json& event : loggedInput(log)) {
    if (event.value("kind", "") == "key") keys.emplace_back(event.value("keyCode", -1), event.value("down", false));
  }
  return keys;
}

// What the codec layer can decode, as a player reports it.
inline core::ZYLReceiverMediaCapabilities realDecoders(std::int64_t width, std::int64_t height, std::int64_t fps,
                                                       bool) {
  return core::ZYLReceiverMediaCapabilities(codec::decoderAvailable(codec::SessionCodec::h264),
                                            codec::decoderAvailable(codec::SessionCodec::hevc),
                                            codec::decoderAvailable(codec::SessionCodec::av1), false, false, width,
                                            height, fps, 2, false, true);
}

// Decodes with the real decoders for a 720p screen and plays sound nowhere.
inline void useRealMedia(player::DesktopSessions& sessions) {
  sessions.decoderCapabilities = realDecoders;
  sessions.mainScreen = [] { return std::optional<player::DisplayInfo>(player::DisplayInfo{60, 1280, 720, 1}); };
  sessions.smartAudioPlayer = [] {
    return std::make_shared<core::ZYLOpusPlayer>(
        core::ZYLOpusPlayer::PCMChannels{2},
        std::make_shared<platform::NullAudioOutput>(2, platform::NullAudioOutput::Clock::realTime));
  };
}

// A manager on `port` with the real media above that keeps its status
// texts, endings and the source names of its ready sessions in the vectors
// given.
inline std::shared_ptr<player::DesktopSessions> realSessions(
    std::uint16_t port, std::vector<std::string>& changes, std::vector<std::pair<std::string, std::string>>& endings,
    std::vector<std::string>& readies) {
  auto sessions = player::DesktopSessions::create(port);
  useRealMedia(*sessions);
  sessions->changed = [&changes](const std::string&, const std::string& text) { changes.push_back(text); };
  sessions->ended = [&endings](const std::string& id, const std::string& status) { endings.emplace_back(id, status); };
  sessions->ready = [&readies](const std::string&, const std::string& name) { readies.push_back(name); };
  return sessions;
}

class RealHostSessionTest : public HostPeerTest {
 protected:
  // Pairs with the host, its user granting mouse and keyboard.
  player::DesktopTarget paired() {
    const auto target = pairWithHostPeer(*host, *queue, defaults, folder.path() / "Desktop",
                                                    ready.at("controlPort"), "decide accept 3");
    if (!target) throw std::runtime_error("no pairing");
    return *target;
  }

  // Ends what the manager holds and lets it go, while the host still runs.
  void releaseSessions() {
    if (!sessions) return;
    sessions->shutdown();
    pump([] { return false; }, std::chrono::milliseconds(200));
    sessions.reset();
  }

  // Distinct pictures the session's presentation showed within `within`,
  // counting up to `wanted`.
  std::size_t framesShown(const player::DesktopSessions::Record& record, std::size_t wanted,
                          std::chrono::milliseconds within) {
    std::set<const void*> seen;
    pump([&] {
      if (const auto frame = record->presentation->frame.current()) seen.insert(frame.get());
      return seen.size() >= wanted;
    }, within);
    return seen.size();
  }

  // The desktop extensions of a smart or internet session, captured over
  // the session's own "extension" stream; null (with the failure said) when
  // they are not.
  std::shared_ptr<player::DesktopExtensions> capturedOverSession(const player::DesktopSessions::Record& record) {
    const auto features = std::dynamic_pointer_cast<player::ExtensionFeatures>(record->features);
    if (!features || !record->rtc()) {
      ADD_FAILURE() << "the session has no extensions over its own streams";
      return nullptr;
    }
    const auto extensions = features->extensions;
    // Their channel is the session's "extension" stream, not the host's input port.
    EXPECT_EQ(extensions->settings.runtime, record->rtc());
    if (!pump([&] { return extensions->isReady(); })) {
      ADD_FAILURE() << "the extension channel never became ready";
      return nullptr;
    }
    const std::string captured = run(extensions->capture());
    if (captured != "ok") {
      ADD_FAILURE() << "capture: " << captured;
      return nullptr;
    }
    EXPECT_TRUE(extensions->isCaptured());
    return extensions;
  }

  // Types Q, W and E over `extensions` and checks that the host, whose
  // input log is `log`, saw exactly those keys go down and up in order.
  void typesQWE(player::DesktopExtensions& extensions, const std::filesystem::path& log) {
    for (int scan = 16; scan < 19; ++scan) {
      extensions.input(keyRecord(scan, true));
      extensions.input(keyRecord(scan, false));
    }
    ASSERT_TRUE(pump([&] { return loggedKeys(log).size() >= 6; })) << "the keys never reached the host";
    EXPECT_EQ(loggedKeys(log), (std::vector<std::pair<int, bool>>{{12, true}, {12, false}, {13, true}, {13, false},
                                                                 {14, true}, {14, false}}));
  }

  // Runs `task` to its end: "ok", or "failed: " and what it threw.
  std::string run(platform::MainTask<> task) {
    auto outcome = std::make_shared<std::string>("pending");
    auto watching = observed(std::move(task), outcome);
    pump([&] { return *outcome != "pending"; });
    return *outcome;
  }

  TempFolder folder;
  ScopedEnvironment keys{"ZYL_KEYCHAIN_DIR", (folder.path() / "keys").string()};
  ScopedEnvironment config{"XDG_CONFIG_HOME", (folder.path() / "config").string()};
  ScopedEnvironment data{"XDG_DATA_HOME", (folder.path() / "data").string()};
  ScopedEnvironment cache{"XDG_CACHE_HOME", (folder.path() / "cache").string()};
  platform::UserDefaults defaults{"com.zyl.test.player", folder.path() / "defaults"};
  std::shared_ptr<player::DesktopSessions> sessions;

 private:
  static platform::MainTask<> observed(platform::MainTask<> task, std::shared_ptr<std::string> outcome) {
    try {
      co_await task;
      *outcome = "ok";
    } catch (const std::exception& error) {
      *outcome = std::string("failed: ") + error.what();
    } catch (...) {
      *outcome = "failed";
    }
  }
};

}  // namespace zyl::test
