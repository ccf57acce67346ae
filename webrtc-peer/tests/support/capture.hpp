/*
 * Runs two threads that feed one peer handle from construction to destruction, one painting and
 * submitting numbered pictures and the other pushing tone blocks. Both pace themselves by absolute
 * deadlines and leave their loops once the shared stop flag is set. The counters go up when the
 * library answers 1, so a test can read how much was accepted while capture runs. The handle must
 * outlive this object.
 */
#pragma once
// A host application's capture for the two-peer media tests.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <thread>
#include <vector>

#include "../library_api.hpp"
#include "av_picture.hpp"
#include "test_pattern.hpp"

namespace zyl::internet::webrtc::test {

using namespace std::chrono_literals;

// The host application's capture: the pattern at `fps` and a 1 kHz stereo
// tone in 10 ms blocks, until stopped.
class Capture {
 public:
  Capture(void* handle, int width, int height, int fps) : handle_(handle), width_(width), height_(height), fps_(fps) {
    video_ = std::thread([this] { pictures(); });
    audio_ = std::thread([this] { tone(); });
  }
  ~Capture() {
    // Set before the joins, since both loops run until they see it.
    stop_ = true;
    video_.join();
    audio_.join();
  }

  std::atomic<int> submitted{0};
  std::atomic<int> pushed{0};

 private:
  void pictures() {
    auto next = std::chrono::steady_clock::now();
    for (std::uint32_t index = 1; !stop_; ++index) {
      auto* picture = Picture::allocate(width_, height_);
      test::paint_pattern(*picture->frame(), index);
      const auto record = picture->record(api().zyl_webrtc_now_us(), 0, 1);
      if (api().zyl_webrtc_video(handle_, &record) == 1) ++submitted;
      // Gives up the capture's own reference; the picture lives on while the library still holds
      // one.
      test::drop(picture);
      // Whole milliseconds: 30 fps gives steps of 33 ms. Advancing the deadline instead of
      // sleeping a fixed time keeps painting time from adding up.
      next += std::chrono::milliseconds(1000 / fps_);
      std::this_thread::sleep_until(next);
    }
  }

  void tone() {
    std::vector<std::int16_t> block(2 * 480);
    auto next = std::chrono::steady_clock::now();
    for (std::int64_t frame = 0; !stop_;) {
      for (int i = 0; i < 480; ++i, ++frame) {
        // `frame` runs on across blocks, so the phase has no jump; one cycle takes 48 samples.
        const auto value = static_cast<std::int16_t>(8000 * std::sin(2 * std::numbers::pi * 1000 * frame / 48'000.0));
        block[2 * i] = block[2 * i + 1] = value;
      }
      if (api().zyl_webrtc_audio(handle_, block.data(), 480, api().zyl_webrtc_now_us()) == 1) ++pushed;
      next += 10ms;
      std::this_thread::sleep_until(next);
    }
  }

  void* const handle_;
  const int width_, height_, fps_;
  std::atomic<bool> stop_{false};
  std::thread video_;
  std::thread audio_;
};

}  // namespace zyl::internet::webrtc::test
