#pragma once
// The fake host's command line and what it announces to the player: the
// hello, the HDR block and the key frame it streams.
//
//   zyl_fake_host tls KEYCHAIN NAMESPACE PLAYER_FINGERPRINT [options]
//   zyl_fake_host plain [options]
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "stream-core/protocol/byte_order.hpp"
#include "stream-core/receiver/codec_samples.hpp"

namespace zyl::test {

// A command line the fake host cannot serve (exit status 2).
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct FakeHostOptions {
  std::uint8_t codec = 2;
  int width = 1280;  // of the built-in key frame
  int height = 720;
  int framesPerSecond = 30;
  int audioChannels = 2;
  bool hdr = false;
  bool gamepad = false;  // the hello's flag; a TLS host then sends a rumble record every 0.5 s
  // 32-byte gamepad output messages a TLS host sends once, in order, after
  // the ready marker; they set the hello's flag too.
  std::vector<core::Bytes> gamepadOutputs;
  bool phone = false;  // a phone or tablet host: its hello flag, media sent from the engine port
  std::optional<core::Bytes> hello;     // sent instead of the built one
  std::optional<core::Bytes> hdrBlock;  // sent instead of the built one
  std::uint8_t keyFlag = 1;
  bool noHello = false;
  double helloDelay = 0;  // seconds the TLS host waits after the capability before its hello
  double seconds = 5;
  double linger = 10;
  std::optional<double> closeAfter;
  bool chatter = false;
  int lossEvery = 0;  // drop every N-th video data datagram; 0 drops none
  bool refuse = false;  // answer the capability with the refusal record instead of the hello
  std::string mediaFrom = "127.0.0.1";  // the loopback address media and pongs leave from
};

struct FakeHostArguments {
  bool plain = false;
  std::string keychain;
  std::string nameSpace;
  std::string playerFingerprint;
  FakeHostOptions options;
};

// Throws UsageError.
FakeHostArguments parseFakeHostArguments(std::span<char* const> arguments);

// What the host sends after the capability, and the frame it repeats.
struct HostAnnouncement {
  core::Bytes hello;     // 12 bytes
  core::Bytes hdrBlock;  // 25 bytes when the hello's HDR bit is set, else empty
  const core::CodecSample* sample = nullptr;
};

// The plain host's hello carries the Android-host flag. Throws UsageError
// for a combination the hello cannot carry or a key frame that is missing.
HostAnnouncement hostAnnouncement(const FakeHostOptions& options, bool plain);

}  // namespace zyl::test
