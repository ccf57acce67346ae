/*
 * These tests drive a processor that scales a two-plane picture up and hands the result to a
 * callback on another thread. A frame goes in through process(), which returns false when it is
 * refused; an accepted one holds a slot, comes out with its time, and keeps the slot until the
 * release function passed with it is called. Most tests collect frames in Deliveries and wait
 * there before looking at them, as delivery is asynchronous. Whatever a callback captures must
 * outlive the work still queued, so it is declared before the processor.
 */
#include "stream-host/encoding/metalfx_spatial_processor.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/encoding/tests/domain_error_of.hpp"

namespace zyl::host {
namespace {

using platform::MediaTime;
using platform::PixelBuffer;

// A flat 4:2:0 picture: one luma value, one Cb and Cr pair.
PixelBuffer nv12(int width, int height, std::array<std::uint8_t, 3> colour = {16, 128, 128},
                 platform::FourCC format = platform::kPixelFormat420v) {
  PixelBuffer picture = PixelBuffer::create(format, width, height);
  for (int y = 0; y < height; ++y) std::fill_n(picture.plane(0) + y * picture.stride(0), width, colour[0]);
  // The second plane has one Cb, Cr byte pair for two luma columns, rounded up for an odd width:
  // 64 columns give 32 pairs, 65 give 33. Rows start at multiples of the stride, which may exceed
  // the bytes used.
  for (int y = 0; y < picture.planeHeight(1); ++y)
    for (int x = 0; x < (width + 1) / 2; ++x) {
      picture.plane(1)[y * picture.stride(1) + 2 * x] = colour[1];
      picture.plane(1)[y * picture.stride(1) + 2 * x + 1] = colour[2];
    }
  return picture;
}

// Collects what the processor delivers and lets the test wait for it.
struct Deliveries {
  struct Frame {
    PixelBuffer picture;
    MediaTime time;
    MetalFXSpatialProcessor::Release release;
  };
  // Guards frames, which the callback fills on the processor's thread while the test waits.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Frame> frames;

  MetalFXSpatialProcessor::Output output() {
    return [this](PixelBuffer picture, MediaTime time, MetalFXSpatialProcessor::Release release) {
      std::lock_guard lock(mutex);
      frames.push_back({std::move(picture), time, std::move(release)});
      changed.notify_all();
    };
  }
  // Waits for the total to reach count, so frames that arrived before the call are included. After
  // a timeout at() throws instead of reading past the end. The reference is used without the lock
  // and a later delivery may move the vector's storage, so drop it before submitting more.
  Frame& waitFor(std::size_t count) {
    std::unique_lock lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return frames.size() >= count; }));
    return frames.at(count - 1);
  }
};

// Both dimensions must grow. The cases cover growth in height alone, in width alone, in neither,
// and a smaller output.
TEST(MetalFXSpatialProcessor, RefusesOutputsThatAreNotLarger) {
  const struct {
    int inputWidth, inputHeight, outputWidth, outputHeight;
  } cases[] = {{1920, 1080, 1920, 1200}, {1280, 720, 1920, 720}, {1280, 720, 1280, 720}, {1920, 1080, 1280, 720}};
  for (const auto& c : cases)
    EXPECT_EQ(test::domainErrorOf([&] {
                MetalFXSpatialProcessor(c.inputWidth, c.inputHeight, c.outputWidth, c.outputHeight, 4);
              }),
              (platform::DomainError{"ZYLMetalFX", 1, Tr("mac_error_metalfx_upscale")}))
        << c.outputWidth << "x" << c.outputHeight;
}

// Each output here is larger than 640x360 both ways, so the size rule passes and the size limit or
// the format is what fails. The domain and code match the other error; the message tells them
// apart.
TEST(MetalFXSpatialProcessor, WhatTheScalerCannotTakeFailsWithTheSupportError) {
  const struct {
    int outputWidth, outputHeight;
    platform::FourCC format;
  } cases[] = {{20000, 12000, platform::kPixelFormat420v},
               {960, 540, platform::kPixelFormatBGRA},
               {960, 540, platform::kPixelFormat444v},
               {960, 540, platform::kPixelFormatX420}};
  for (const auto& c : cases)
    EXPECT_EQ(test::domainErrorOf([&] { MetalFXSpatialProcessor(640, 360, c.outputWidth, c.outputHeight, 2, c.format); }),
              (platform::DomainError{"ZYLMetalFX", 1, Tr("mac_error_metalfx_support")}))
        << c.outputWidth << "x" << c.outputHeight << " " << platform::fourCCText(c.format);
}

// A request for 1 slot is raised to 2, while 4 is kept as given.
TEST(MetalFXSpatialProcessor, KeepsAtLeastTwoSlots) {
  EXPECT_EQ(MetalFXSpatialProcessor(64, 36, 96, 54, 1).slotCount(), 2);
  EXPECT_EQ(MetalFXSpatialProcessor(64, 36, 96, 54, 4).slotCount(), 4);
}

TEST(MetalFXSpatialProcessor, AFlatColourStaysThatColourInEitherRange) {
  for (const platform::FourCC format : {platform::kPixelFormat420v, platform::kPixelFormat420f}) {
    SCOPED_TRACE(platform::fourCCText(format));
    Deliveries deliveries;  // outlives the processor's worker
    MetalFXSpatialProcessor processor(64, 36, 96, 54, 2, format);
    // Three different values, so swapped planes or swapped Cb and Cr would show up as wrong
    // pixels.
    const std::array<std::uint8_t, 3> colour = {30, 120, 200};
    ASSERT_TRUE(processor.process(nv12(64, 36, colour, format), MediaTime{7, 60}, deliveries.output()));
    const auto& frame = deliveries.waitFor(1);
    EXPECT_EQ(frame.time, (MediaTime{7, 60}));
    ASSERT_EQ(frame.picture.format(), format);
    ASSERT_EQ(frame.picture.width(), 96);
    ASSERT_EQ(frame.picture.height(), 54);
    // Mismatches are counted and checked once, rather than reported for 5184 luma bytes and 1296
    // chroma pairs.
    int wrong = 0;
    for (int y = 0; y < 54; ++y)
      for (int x = 0; x < 96; ++x) wrong += frame.picture.plane(0)[y * frame.picture.stride(0) + x] != colour[0];
    for (int y = 0; y < 27; ++y)
      for (int x = 0; x < 48; ++x) {
        const std::uint8_t* pair = frame.picture.plane(1) + y * frame.picture.stride(1) + 2 * x;
        wrong += pair[0] != colour[1] || pair[1] != colour[2];
      }
    EXPECT_EQ(wrong, 0);
  }
}

// Each plane is scaled alone: a picture whose left half is dark and right
// half bright keeps that edge in its luma and keeps Cb and Cr apart.
TEST(MetalFXSpatialProcessor, PlanesStayApartAndAnEdgeStaysInPlace) {
  Deliveries deliveries;  // outlives the processor's worker
  MetalFXSpatialProcessor processor(64, 36, 96, 54, 2);
  PixelBuffer source = nv12(64, 36, {16, 90, 170});
  // Brightens columns 32 to 63. Scaled by 1.5, the edge lands at column 48, so the samples at 40
  // and 56 lie 8 columns to either side, with a small tolerance for the scaler's filtering.
  for (int y = 0; y < 36; ++y) std::fill_n(source.plane(0) + y * source.stride(0) + 32, 32, 235);
  ASSERT_TRUE(processor.process(source, {}, deliveries.output()));
  const auto& frame = deliveries.waitFor(1);
  const auto lumaAt = [&](int x, int y) { return frame.picture.plane(0)[y * frame.picture.stride(0) + x]; };
  for (int y = 0; y < 54; y += 13) {
    EXPECT_LE(lumaAt(40, y), 20) << y;
    EXPECT_GE(lumaAt(56, y), 230) << y;
  }
  const std::uint8_t* pair = frame.picture.plane(1) + 10 * frame.picture.stride(1) + 2 * 20;
  EXPECT_EQ(pair[0], 90);
  EXPECT_EQ(pair[1], 170);
}

// The refused inputs are another layout, the other range of the same layout, a wrong width and an
// empty picture. With two slots, a refusal that kept one would make a later submission fail.
TEST(MetalFXSpatialProcessor, RefusesOtherFormatsAndSizesWithoutTakingASlot) {
  Deliveries deliveries;  // outlives the processor's worker
  MetalFXSpatialProcessor processor(64, 36, 96, 54, 2);
  EXPECT_FALSE(processor.process(PixelBuffer::create(platform::kPixelFormatBGRA, 64, 36), {}, deliveries.output()));
  EXPECT_FALSE(processor.process(nv12(64, 36, {16, 128, 128}, platform::kPixelFormat420f), {}, deliveries.output()));
  EXPECT_FALSE(processor.process(nv12(66, 36), {}, deliveries.output()));
  EXPECT_FALSE(processor.process(PixelBuffer{}, {}, deliveries.output()));
  // Both slots are still free.
  EXPECT_TRUE(processor.process(nv12(64, 36), {}, deliveries.output()));
  EXPECT_TRUE(processor.process(nv12(64, 36), {}, deliveries.output()));
}

TEST(MetalFXSpatialProcessor, AFullRingRefusesUntilOneSlotIsReleased) {
  Deliveries deliveries;  // outlives the processor's worker
  MetalFXSpatialProcessor processor(64, 36, 96, 54, 2);
  ASSERT_TRUE(processor.process(nv12(64, 36), MediaTime{1, 60}, deliveries.output()));
  ASSERT_TRUE(processor.process(nv12(64, 36), MediaTime{2, 60}, deliveries.output()));
  // Delivery does not free a slot: both frames have arrived and the next one is still refused. The
  // wait also ensures that frames[0] exists before its release is called.
  deliveries.waitFor(2);
  EXPECT_FALSE(processor.process(nv12(64, 36), {}, deliveries.output()));

  deliveries.frames[0].release();
  EXPECT_TRUE(processor.process(nv12(64, 36), MediaTime{3, 60}, deliveries.output()));
  EXPECT_FALSE(processor.process(nv12(64, 36), {}, deliveries.output()));
  // The third delivery may reallocate the vector, so it must be in before frames[0] is touched
  // again.
  deliveries.waitFor(3);
  // A second call of an old release does not free the slot its next frame holds.
  deliveries.frames[0].release();
  EXPECT_FALSE(processor.process(nv12(64, 36), {}, deliveries.output()));
}

// A consumer may hold a frame longer than the processor lives, so its release must not depend on
// the processor still existing.
TEST(MetalFXSpatialProcessor, ReleaseAfterTheProcessorIsGoneDoesNothing) {
  Deliveries deliveries;
  {
    MetalFXSpatialProcessor processor(64, 36, 96, 54, 2);
    ASSERT_TRUE(processor.process(nv12(64, 36), {}, deliveries.output()));
    deliveries.waitFor(1);
  }
  deliveries.frames[0].release();
  EXPECT_TRUE(deliveries.frames[0].picture);  // the picture outlives the processor
}

// The destructor runs inside the callback, on the thread that delivers, so it cannot wait for that
// thread to finish. The callable must also stay alive until it returns, because it uses its
// captures after the reset.
TEST(MetalFXSpatialProcessor, CanBeDestroyedFromItsOwnOutput) {
  auto processor = std::make_unique<MetalFXSpatialProcessor>(64, 36, 96, 54, 2);
  std::mutex mutex;
  std::condition_variable done;
  bool destroyed = false;
  ASSERT_TRUE(processor->process(nv12(64, 36), {}, [&](PixelBuffer, MediaTime, MetalFXSpatialProcessor::Release release) {
    processor.reset();
    release();
    // The flag is set and announced under the lock, so the test cannot return and destroy the
    // condition variable before the notify is done.
    std::lock_guard lock(mutex);
    destroyed = true;
    done.notify_all();
  }));
  std::unique_lock lock(mutex);
  EXPECT_TRUE(done.wait_for(lock, std::chrono::seconds(10), [&] { return destroyed; }));
}

// The first callback blocks delivery until a second frame is queued, then destroys the processor.
// That second frame must be reported through the failure callback passed as the last argument.
TEST(MetalFXSpatialProcessor, FramesStillWaitingAtDestructionEndThroughTheirFailure) {
  auto processor = std::make_unique<MetalFXSpatialProcessor>(64, 36, 96, 54, 2);
  std::mutex mutex;
  std::condition_variable changed;
  bool inFirstOutput = false;
  bool secondQueued = false;
  int failures = 0;
  ASSERT_TRUE(processor->process(nv12(64, 36), {}, [&](PixelBuffer, MediaTime, MetalFXSpatialProcessor::Release) {
    std::unique_lock lock(mutex);
    inFirstOutput = true;
    changed.notify_all();
    changed.wait(lock, [&] { return secondQueued; });
    // The failure callback takes this same mutex and may run during the reset, so holding the lock
    // here could deadlock.
    lock.unlock();
    processor.reset();  // the second frame is still waiting
  }));
  {
    std::unique_lock lock(mutex);
    // Once the first output has started, that frame is no longer waiting, and the next one
    // submitted has to queue behind it.
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return inFirstOutput; }));
  }
  ASSERT_TRUE(processor->process(nv12(64, 36), MediaTime{2, 60}, [](PixelBuffer, MediaTime, MetalFXSpatialProcessor::Release) {},
                                 [&](MediaTime) {
                                   std::lock_guard lock(mutex);
                                   ++failures;
                                   changed.notify_all();
                                 }));
  std::unique_lock lock(mutex);
  // Set after process() has returned; earlier, the first callback could destroy the processor
  // while this thread was still calling it.
  secondQueued = true;
  changed.notify_all();
  EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return failures == 1; }));
}

}  // namespace
}  // namespace zyl::host
