#include "stream-ui/screens/rules/host_configuration_copy.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "platform/main_queue.hpp"

namespace zyl::ui {
namespace {

ZYLHostConfiguration published() {
  ZYLHostConfiguration value;
  value.codec = ZYLVideoCodec::h264;
  value.resolution = ZYLResolution::p1080;
  value.framesPerSecond = 60;
  value.audio = ZYLHostAudioRoute::microphone;
  value.response = ZYLFramePacing::balanced;
  return value;
}

TEST(HostConfigurationCopy, EditsChangeOnlyCodecAudioAndResponse) {
  ZYLHostConfigurationCopy copy(published());
  ZYLHostConfiguration edit = published();
  edit.codec = ZYLVideoCodec::hevc;
  edit.audio = ZYLHostAudioRoute::muted;
  edit.response = ZYLFramePacing::capped;
  edit.resolution = ZYLResolution::p360;
  edit.framesPerSecond = 15;
  copy.set(edit);
  EXPECT_EQ(copy.current().codec, ZYLVideoCodec::hevc);
  EXPECT_EQ(copy.current().audio, ZYLHostAudioRoute::muted);
  EXPECT_EQ(copy.current().response, ZYLFramePacing::capped);
  EXPECT_EQ(copy.current().resolution, ZYLResolution::p1080) << "the sheet has no resolution control";
  EXPECT_EQ(copy.current().framesPerSecond, 60);
}

TEST(HostConfigurationCopy, ABenchmarkResultLandsOnTheMainQueueInTheCopyOnly) {
  platform::TestMainQueue queue;
  const ZYLHostConfiguration stored = published();
  ZYLHostConfigurationCopy copy(stored);
  int redraws = 0;
  copy.setChanged([&redraws] { ++redraws; });
  const auto completion = copy.benchmarkCompletion();
  std::thread worker([&completion] { completion(ZYLFramePacing::smoothest); });
  worker.join();
  EXPECT_EQ(copy.current().response, ZYLFramePacing::balanced) << "nothing changes off the main queue";
  EXPECT_EQ(queue.runPending(), 1u);
  EXPECT_EQ(copy.current().response, ZYLFramePacing::smoothest);
  EXPECT_EQ(redraws, 1);
  EXPECT_EQ(stored.response, ZYLFramePacing::balanced);
}

TEST(HostConfigurationCopy, AResultAfterTheSheetClosedChangesNothing) {
  platform::TestMainQueue queue;
  std::function<void(ZYLFramePacing)> completion;
  int redraws = 0;
  {
    ZYLHostConfigurationCopy copy(published());
    copy.setChanged([&redraws] { ++redraws; });
    completion = copy.benchmarkCompletion();
    completion(ZYLFramePacing::smoothest);  // posted while open, run after closing
  }
  completion(ZYLFramePacing::lowestLatency);
  EXPECT_EQ(queue.runPending(), 2u);
  EXPECT_EQ(redraws, 0);
}

}  // namespace
}  // namespace zyl::ui
