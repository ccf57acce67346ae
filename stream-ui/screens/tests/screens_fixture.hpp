/*
 * Builds the sample data and recording callbacks that tests of single screens feed to their
 * widgets. Inputs from sessionInputs() share the fixture's display and write to its event and
 * touch lists, so a test acts on the widget, calls settle(), and then reads those lists.
 */
#pragma once
// What the screens' tests share: the look's application and language, a
// test main queue (keyed tasks and the video display post to it), the
// inputs of a session view, hosts and games, and a picture decoded from
// the receiver's H.264 fixture.
#include <gtest/gtest.h>

#include <QApplication>

#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "codec-preparation/hardware_video_decoder.hpp"
#include "platform/main_queue.hpp"
#include "stream-ui/look/tests/support/look_fixture.hpp"
#include "stream-ui/presentation/row_presentations.hpp"
#include "stream-ui/screens/streaming_session_inputs.hpp"

namespace zyl::ui::test {

inline ZYLDevicePresentation host(std::string name, bool supportsSteam) {
  return ZYLDevicePresentation("host-1", std::move(name), "192.168.1.20", ZYLDevicePlatform::windows,
                               ZYLDeviceState::online, supportsSteam, true);
}

inline ZYLSteamGamePresentation steamGame(std::string id, std::string title,
                                          std::optional<std::vector<std::uint8_t>> artwork = std::nullopt) {
  // The order in which the arguments are evaluated does not matter: an optional that has been
  // moved from still reports that it has a value.
  return ZYLSteamGamePresentation(std::move(id), std::move(title), "Steam", artwork.has_value(), std::move(artwork));
}

// Several values have more decimals than the screen shows, so rounding is visible: 59.94 appears
// as 59.9 and 12.34 as 12.3. Fields not set here keep their defaults.
inline core::ZYLStreamStatistics statisticsWithLoss(double loss) {
  core::ZYLStreamStatistics s;
  s.measuredFramesPerSecond = 59.94;
  s.targetFramesPerSecond = 60;
  s.networkRoundTripMilliseconds = 12.34;
  s.packetLossPercent = loss;
  s.decoderQueue = 1;
  s.maximumDecoderQueue = 3;
  s.audioVideoDriftMilliseconds = 1.5;
  s.droppedVideoFrames = 3;
  s.recoveredVideoFrames = 7;
  return s;
}

// The first picture of the receiver's 64 × 48 H.264 fixture.
inline platform::PixelBuffer decodedFixturePicture() {
  // A file that cannot be opened gives no bytes, the loop below never runs and the returned buffer
  // is empty, so callers check it before use.
  std::ifstream file(std::string(ZYL_VIDEO_FIXTURE_DIR) + "/h264-64x48.aus", std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::mutex mutex;
  platform::PixelBuffer first;
  {
    codec::ZYLHardwareVideoDecoder decoder(2, 64, 48, false, false, std::nullopt,
                                           [&](platform::PixelBuffer picture, std::uint64_t) {
                                             // The lock guards first in case pictures are
                                             // delivered on another thread. Pictures after the
                                             // first are dropped.
                                             std::lock_guard lock(mutex);
                                             if (!first) first = std::move(picture);
                                           });
    std::size_t offset = 0;
    std::uint64_t timestamp = 0;
    // The file is a run of units, each led by its length in four bytes, highest first: 00 00 01 02
    // means 256 + 2 = 258 bytes follow.
    while (offset + 4 <= bytes.size()) {
      const std::size_t length = std::size_t{bytes[offset]} << 24 | std::size_t{bytes[offset + 1]} << 16 |
                                 std::size_t{bytes[offset + 2]} << 8 | bytes[offset + 3];
      offset += 4;
      // The loop's condition keeps offset within the size, so the subtraction cannot wrap. A unit
      // cut short by the end of the file stops the reading instead of overrunning the buffer.
      if (length > bytes.size() - offset) break;
      decoder.decode(std::span(bytes).subspan(offset, length), timestamp);
      timestamp += 33'333;
      offset += length;
    }
    decoder.invalidate();
  }
  std::lock_guard lock(mutex);
  return first;
}

class ScreensFixture : public LookFixture {
 protected:
  ZYLStreamingSessionInputs sessionInputs() {
    ZYLStreamingSessionInputs inputs;
    inputs.deviceName = "Studio PC";
    inputs.videoDisplay = display_;
    // Captures this fixture, so the inputs and views made from them must not outlive the test.
    inputs.sendTouch = [this](core::ZYLRemoteTouchPhase phase, double x, double y) {
      touches_.push_back({phase, x, y});
    };
    inputs.stop = [this] { events_.push_back("stop"); };
    return inputs;
  }
  std::function<void()> dismissal() {
    return [this] { events_.push_back("dismiss"); };
  }
  void settle() {
    for (int round = 0; round < 3; ++round) {
      QApplication::processEvents();
      queue_.runPending();
    }
  }

  struct Touch {
    core::ZYLRemoteTouchPhase phase;
    double x;
    double y;
  };

  platform::TestMainQueue queue_;
  // Shared with the views through sessionInputs(), so a state left on it carries over to the next
  // view of the same test. It comes after queue_ so that the queue outlives it.
  std::shared_ptr<ZYLVideoDisplay> display_ = ZYLVideoDisplay::create();
  std::vector<std::string> events_;
  std::vector<Touch> touches_;
};

}  // namespace zyl::ui::test
