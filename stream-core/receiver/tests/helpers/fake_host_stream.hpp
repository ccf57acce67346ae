#pragma once
// The fake host's media phase: repeats one key frame at the hello's rate and
// one Opus packet every 20 ms to the player's UDP ports on 127.0.0.1, reads
// the player's feedback on the video socket (answering pings with pongs) and
// prints an event line for each. Runs on the calling thread; the control
// link is consulted on every pass.
#include <cstdint>
#include <string>

#include "stream-core/protocol/byte_order.hpp"
#include "stream-core/receiver/codec_samples.hpp"

namespace zyl::test {

// The control connection as the media phase sees it.
class ControlLink {
 public:
  virtual ~ControlLink() = default;
  // False once either side has closed the control connection.
  virtual bool open() const = 0;
  // The host closed it on purpose: media keeps flowing until its time is up.
  virtual bool closedByHost() const { return false; }
  // A descriptor to watch for reading beside the video socket, or -1.
  virtual int descriptor() const { return -1; }
  // The descriptor polled readable, hung up or failed.
  virtual void readable() {}
  // Every pass, with the seconds since streaming began.
  virtual void tick(double /*streamingSeconds*/) {}
};

struct StreamPlan {
  std::uint64_t token = 0;
  core::Bytes key;              // 16 bytes; empty without a key announcement
  bool sealedMedia = false;     // media on channels 1 and 2
  bool sealedFeedback = false;  // feedback arrives sealed on channel 3
  std::uint16_t videoPort = 0;  // the player's, on 127.0.0.1
  std::uint16_t audioPort = 0;
  // Non-zero: video, audio and pongs all leave from this local port, as a
  // phone host's do from its engine port.
  std::uint16_t sourcePort = 0;
  std::string sourceAddress = "127.0.0.1";  // where media leaves from
  const core::CodecSample* sample = nullptr;
  int framesPerSecond = 30;
  bool stereoAudio = false;
  int lossEvery = 0;
  double seconds = 5;
  double linger = 10;
};

// Streams for plan.seconds or until the player closes the control link, prints
// "streamed N", then serves feedback until the link closes or plan.linger
// passes. Returns the frames sent. Throws std::runtime_error when a socket
// or the Opus encoder cannot be made.
std::uint64_t runStream(const StreamPlan& plan, ControlLink& control);

}  // namespace zyl::test
