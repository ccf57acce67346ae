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
#include "stream-player/session/desktop_sessions.hpp"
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

// What the codec layer can decode, as a player reports it.
inline core::ZYLReceiverMediaCapabilities realDecoders(std::int64_t width, std::int64_t height, std::int64_t fps,
                                                       bool) {
  return core::ZYLReceiverMediaCapabilities(codec::decoderAvailable(codec::SessionCodec::h264),
                                            codec::decoderAvailable(codec::SessionCodec::hevc),
                                            codec::decoderAvailable(codec::SessionCodec::av1), false, false, width,
                                            height, fps, 2, false, true);
}

// A manager on `port` that decodes with the real decoders for a 720p
// screen, plays sound nowhere and keeps its status texts, endings and the
// source names of its ready sessions in the vectors given.
inline std::shared_ptr<player::DesktopSessions> realSessions(
    std::uint16_t port, std::vector<std::string>& changes, std::vector<std::pair<std::string, std::string>>& endings,
    std::vector<std::string>& readies) {
  auto sessions = player::DesktopSessions::create(port);
  sessions->decoderCapabilities = realDecoders;
  sessions->mainScreen = [] { return std::optional<player::DisplayInfo>(player::DisplayInfo{60, 1280, 720, 1}); };
  sessions->smartAudioPlayer = [] {
    return std::make_shared<core::ZYLOpusPlayer>(
        core::ZYLOpusPlayer::PCMChannels{2},
        std::make_shared<platform::NullAudioOutput>(2, platform::NullAudioOutput::Clock::realTime));
  };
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
