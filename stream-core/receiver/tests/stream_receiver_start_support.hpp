/*
 * Runs a receiver in the test process against a host in a child process and lets a test observe
 * both ends. The child's output lines are kept in order and searched by prefix, while the
 * receiver's callbacks append to a mutex-guarded record shared with the test. A test starts the
 * host first, because its printed fingerprint and port are needed to build the receiver and the
 * request. The record is captured when the receiver is built, so a test that wants a fresh one
 * must replace it before that.
 */
#pragma once
// The receiver's start tests: a fake host in a second process (its event
// lines), a receiver pinned to it with recording handlers, and the wire
// helpers those tests share.
#include <dirent.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/keychain.hpp"
#include "stream-core/protocol/capability.hpp"
#include "stream-core/protocol/hello.hpp"
#include "stream-core/receiver/tests/stream_receiver_test_support.hpp"
#include "tests/support/child_process.hpp"

namespace zyl::test {

using namespace std::chrono_literals;
using core::UUID;
using core::ZYLReceiverRuntimeState;
using core::ZYLStreamReceiver;
using core::ZYLStreamReceiverError;
using Reports = std::vector<std::pair<ZYLReceiverRuntimeState, std::string>>;

inline constexpr std::uint64_t kToken = 0x0A0B0C0D0E0F1011;

// The count includes the "." and ".." entries and the descriptor opendir itself uses, so it is
// three too high. It is meant for comparing two calls, where that offset cancels out. Returns 0 if
// the directory can't be opened.
inline std::size_t openDescriptors() {
  std::size_t count = 0;
  if (DIR* directory = ::opendir("/proc/self/fd")) {
    while (::readdir(directory) != nullptr) ++count;
    ::closedir(directory);
  }
  return count;
}

inline std::string hex(const core::Bytes& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (auto byte : bytes) {
    // High half first: 0xA5 becomes "a5".
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 15]);
  }
  return out;
}

inline std::string helloHex(core::ZYLHello::Fields fields) { return hex(core::ZYLHello(fields).encoded()); }

// The fake host process and everything it printed.
class FakeHost {
 public:
  // Returns at the port line, so the fingerprint has to be printed before it; a later one would
  // stay unread here. Each line may take up to 20 seconds, and a missing line ends the loop and
  // records a failure.
  FakeHost(const std::vector<std::string>& arguments) : process_(ZYL_FAKE_HOST, arguments) {
    while (const auto line = next(20s)) {
      if (line->starts_with("fingerprint ")) fingerprint = line->substr(12);
      if (line->starts_with("port ")) {
        port = static_cast<std::uint16_t>(std::stoi(line->substr(5)));
        return;
      }
    }
    ADD_FAILURE() << "the fake host did not listen";
  }

  // Reads until a line starting with `prefix` arrives; that line.
  std::optional<std::string> waitFor(const std::string& prefix, std::chrono::milliseconds limit = 20s) {
    // Lines already read are searched first and are not consumed, so asking twice for the same
    // prefix gives the same first match.
    for (const auto& line : lines) {
      if (line.starts_with(prefix)) return line;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      // Passes on just the time that remains, so unrelated lines don't extend the limit.
      const auto line = next(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
      if (!line) return std::nullopt;
      if (line->starts_with(prefix)) return line;
    }
    return std::nullopt;
  }
  std::optional<int> wait(std::chrono::milliseconds limit) { return process_.wait(limit); }

  std::uint16_t port = 0;
  std::string fingerprint;
  std::vector<std::string> lines;

 private:
  std::optional<std::string> next(std::chrono::milliseconds limit) {
    auto line = process_.readLine(limit);
    // Recording lines that the current search skips lets a later waitFor find them, whatever order
    // the test asks in.
    if (line) lines.push_back(*line);
    return line;
  }

  ChildProcess process_;
};

// Written by the receiver's handlers and read by the test, hence the mutex. The accessors lock it
// themselves, so they must not be called while the caller holds it.
struct Delivered {
  std::mutex mutex;
  std::vector<std::uint64_t> frames;  // timestamps
  std::vector<core::ZYLStreamStatistics> statistics;
  Reports states;

  std::size_t frameCount() {
    std::lock_guard guard(mutex);
    return frames.size();
  }
  std::size_t statisticsCount() {
    std::lock_guard guard(mutex);
    return statistics.size();
  }
  Reports reported() {
    std::lock_guard guard(mutex);
    return states;
  }
};

inline core::ZYLReceiverMediaCapabilities everything() {
  core::ZYLReceiverMediaCapabilities caps;
  caps.h264Supported = caps.hevcSupported = caps.av1Supported = caps.avc444Supported = caps.hdrSupported = true;
  caps.displayWidth = 3840;
  caps.displayHeight = 2160;
  caps.maximumRefreshRate = 120;
  caps.maximumAudioChannels = 8;
  return caps;
}

class StreamReceiverStartTest : public ::testing::Test {
 protected:
  // A receiver that pins the host's key, as a paired device's would be.
  std::shared_ptr<ZYLStreamReceiver> receiverFor(const std::string& hostFingerprint,
                                                 core::ZYLReceiverMediaCapabilities caps = everything()) {
    ZYLStreamReceiver::Configuration configuration;
    configuration.identity = player;
    configuration.trustStore = core::ZYLTrustStore::create("test.start");
    configuration.mediaCapabilities = caps;
    // Returning accepts the peer; throwing peerRejected turns it away.
    configuration.trustPolicy = core::ZYLPeerTrustPolicy::local([hostFingerprint](const std::string& fingerprint) {
      if (fingerprint != hostFingerprint) throw core::ZYLSecureTransportError::peerRejected();
    });
    configuration.permission = [] { return true; };
    // `d` is a copy of the shared pointer, so a late callback still writes to this receiver's
    // record after the test has replaced `delivered`.
    configuration.frameHandler = [d = delivered](const core::ZYLVideoFrame::Ptr& frame) {
      std::lock_guard guard(d->mutex);
      d->frames.push_back(frame->timestampMicros);
    };
    configuration.statisticsHandler = [d = delivered](const core::ZYLStreamStatistics& statistics) {
      std::lock_guard guard(d->mutex);
      d->statistics.push_back(statistics);
    };
    configuration.stateHandler = [d = delivered](ZYLReceiverRuntimeState state, const std::string& text) {
      std::lock_guard guard(d->mutex);
      d->states.emplace_back(state, text);
    };
    return ZYLStreamReceiver::create(std::move(configuration));
  }

  std::vector<std::string> tlsArguments(std::vector<std::string> options) {
    std::vector<std::string> arguments{"tls", (identities.path() / "host").string(), "test.host",
                                       player->fingerprint()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return arguments;
  }

  core::ZYLIncomingStreamRequest request(std::uint16_t port, std::string platform = "linux") {
    core::ZYLIncomingStreamRequest r;
    r.hostAddress = "127.0.0.1";
    r.enginePort = port;
    r.clientID = "host-1";
    r.hostPlatform = std::move(platform);
    r.transportToken = kToken;
    return r;
  }

  core::ZYLStreamPlaybackOptions options(bool videoOnly = false) {
    return {false, core::ZYLStreamPlaybackOptions::FramePacing::lowestLatency, 60, false, videoOnly};
  }

  TempKeychain keychain;
  // Must stay above `player`, whose initializer uses this folder's path.
  TempFolder identities;
  std::shared_ptr<const core::ZYLDeviceIdentity> player = std::make_shared<const core::ZYLDeviceIdentity>(
      "test.player", platform::Keychain(identities.path() / "player"));
  std::shared_ptr<Delivered> delivered = std::make_shared<Delivered>();
};

// Multiplies before dividing so that rounding doesn't add up: at 30 frames per second index 1
// gives 1'033'333 and index 3 exactly 1'100'000.
inline std::int64_t frameTime(std::int64_t index, std::int64_t fps) { return 1'000'000 + index * 1'000'000 / fps; }

}  // namespace zyl::test
