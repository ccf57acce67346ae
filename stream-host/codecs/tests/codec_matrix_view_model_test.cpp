/*
 * Tests the view model behind the codec support table: the profile its controls ask for, when a
 * refresh may start, how cells are grouped by GPU and which text and colours a cell shows. A
 * scripted source takes the place of the inspection and records the profiles it is asked for.
 * Results come back through a test main queue, so a test has to pump that queue, normally with
 * settle(), before it reads the matrix. The grouping and status tests call static functions and
 * need no queue.
 */
#include "stream-host/codecs/codec_matrix_view_model.hpp"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/main_queue.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::host {
namespace {

using Model = RuntimeCodecMatrixViewModel;
using Op = RuntimeCodecOperation;
using Codec = RuntimeVideoCodec;

// By default the cell is proven hardware: stored as supported, with all six validation bits (0x3F)
// and an observed profile equal to the requested one. Tests weaken single arguments from there.
RuntimeCodecCapability cell(std::string gpuID, Codec codec, Op operation, std::uint8_t hardware = 1,
                            std::uint32_t validated = 0x3F, std::uint32_t support = ZYLCodecSupportSupported) {
  RuntimeCodecCapability capability;
  capability.gpuID = gpuID;
  capability.gpu = "GPU " + gpuID;
  capability.backend = "FFmpeg";
  capability.codec = codec;
  capability.operation = operation;
  capability.profile = {1920, 1080, 60, 8, 20'000'000, true, false, false, false};
  capability.reason = "reason of " + gpuID;
  // Filled by position: codec, operation, support, observed profile, validation bits, hardware.
  // The cast relies on the enum's values being the C codec numbers.
  capability.observation = ZYLCodecObservation{static_cast<std::uint32_t>(codec), native(operation), support,
                                               capability.profile.native(), validated, hardware};
  return capability;
}

// A stored inspection the test scripts: records what the model asked for.
struct ScriptedSource {
  // Guards the two lists inside the callbacks. The tests read them without the lock, but only
  // after settle() has seen the refresh finish.
  std::mutex lock;
  std::vector<RuntimeCodecProfile> forced;
  std::vector<RuntimeCodecProfile> reads;
  RuntimeCodecMatrix answer;

  // Both callbacks capture `this`, so the script must outlive the model that holds them.
  CodecMatrixSource source() {
    return {
        .startForcedInspection = [this](const RuntimeCodecProfile& p) {
          std::lock_guard guard(lock);
          forced.push_back(p);
        },
        .stored = [this](const RuntimeCodecProfile& p) {
          std::lock_guard guard(lock);
          reads.push_back(p);
          // Works on a copy and stamps the asked profile on it, so the scripted answer itself
          // stays as the test set it.
          auto matrix = answer;
          matrix.profile = p;
          return matrix;
        },
    };
  }
};

class CodecMatrixViewModelTest : public testing::Test {
 protected:
  // The declaration order matters: members are destroyed in reverse, so the fixture lets go of the
  // model before the script, the flag and the queue it works with.
  platform::TestMainQueue mainQueue;
  ScriptedSource script;
  std::atomic<bool> streaming{false};
  std::shared_ptr<Model> model = Model::create([] { return std::string("summary"); }, [this] { return streaming.load(); },
                                              script.source());

  // Runs main-queue steps until the model's refresh has come back.
  void settle() {
    // The time limit turns a result that never arrives into a failed assertion instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (model->pending() && std::chrono::steady_clock::now() < deadline) {
      mainQueue.runPending();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A failed ASSERT returns only from this helper; the calling test carries on with its next
    // line.
    ASSERT_FALSE(model->pending());
  }
};

TEST_F(CodecMatrixViewModelTest, RequestedProfileFollowsTheControls) {
  const auto initial = model->requestedProfile();
  EXPECT_EQ(initial, (RuntimeCodecProfile{1920, 1080, 60, 8, 20'000'000, true, false, false, false}));
  EXPECT_FALSE(model->matrix());
  EXPECT_TRUE(model->showsNoMatrixText());

  struct Row {
    int width, fps, depth;
    std::int64_t height, bitrate;
  };
  // The expected bitrate follows size and frame rate, not depth: the 10-bit row at 1920 and 60 fps
  // has the same 20,000,000 as the 8-bit starting profile. All rows run on one model, so each one
  // sets all three controls.
  const Row rows[] = {
      {3840, 120, 8, 2160, 100'000'000},
      {3840, 60, 8, 2160, 80'000'000},
      {1920, 120, 8, 1080, 40'000'000},
      {1920, 60, 10, 1080, 20'000'000},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.width * 1000 + row.fps);
    // Each change is settled before the next, because a setter called while a refresh is pending
    // starts no read of its own.
    model->setWidth(row.width);
    settle();
    model->setFps(row.fps);
    settle();
    model->setDepth(row.depth);
    settle();
    const auto profile = model->requestedProfile();
    EXPECT_EQ(profile.height, row.height);
    EXPECT_EQ(profile.bitrate, row.bitrate);
    EXPECT_EQ(profile.bitDepth, row.depth);
    EXPECT_FALSE(profile.hdr);
    EXPECT_FALSE(profile.chroma444);
    EXPECT_FALSE(profile.rtp);
  }
  // A value that is not offered returns false and leaves the control alone; the width is still
  // 1920 from the last row.
  EXPECT_FALSE(model->setWidth(2560));
  EXPECT_FALSE(model->setFps(30));
  EXPECT_FALSE(model->setDepth(12));
  EXPECT_EQ(model->width(), 1920);
  // This test never calls refresh(), so the recorded reads show that the setters refresh by
  // themselves, and the empty forced list shows that they only read stored results.
  EXPECT_FALSE(script.reads.empty());
  EXPECT_EQ(script.reads.back(), model->requestedProfile());
  EXPECT_TRUE(script.forced.empty());
}

TEST_F(CodecMatrixViewModelTest, RefreshIsGatedByPendingAndStreaming) {
  int changes = 0;
  model->setOnChange([&] { ++changes; });
  model->refresh(false);
  EXPECT_TRUE(model->pending());
  EXPECT_FALSE(model->showsNoMatrixText());
  model->refresh(true);  // dropped, not queued
  model->setLatency(false);
  settle();
  // Only the first call got through: one stored read and nothing forced, although a forced refresh
  // and a latency change followed while it was pending.
  EXPECT_EQ(script.reads.size(), 1u);
  EXPECT_TRUE(script.forced.empty());
  EXPECT_TRUE(model->matrix());
  EXPECT_EQ(changes, 2);  // pending on, then matrix and pending together

  streaming = true;
  // While streaming, even a forced refresh does nothing, and the matrix already loaded stays.
  model->refresh(true);
  EXPECT_FALSE(model->pending());
  EXPECT_TRUE(model->matrix());

  streaming = false;
  // A forced refresh does both jobs: it asks for an inspection and reads the stored matrix, which
  // makes the second read.
  model->refresh(true);
  settle();
  ASSERT_EQ(script.forced.size(), 1u);
  EXPECT_EQ(script.forced[0], model->requestedProfile());
  EXPECT_EQ(script.reads.size(), 2u);
}

// Drops the model with a refresh in flight. The sleep gives the result time to reach the queue
// before the queue runs; the test has no assertion and passes if the late delivery does no harm.
TEST_F(CodecMatrixViewModelTest, AResultArrivingAfterTheModelIsGoneChangesNothing) {
  model->refresh(false);
  model.reset();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  mainQueue.runPending();
}

// The GPUs are listed out of order on purpose. gpu-c has just a software cell and so gets no
// section, which leaves two sections from three GPUs.
TEST(CodecMatrixSections, HardwareCellsOnlyInAscendingGPUOrder) {
  RuntimeCodecMatrix matrix;
  matrix.entries = {cell("gpu-b", Codec::h264, Op::encode), cell("gpu-a", Codec::hevc, Op::decode),
                    cell("gpu-c", Codec::av1, Op::encode, 0), cell("gpu-a", Codec::h264, Op::encode),
                    cell("gpu-b", Codec::av1, Op::decode)};
  const auto sections = Model::sections(matrix);
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0].gpuID, "gpu-a");
  EXPECT_EQ(sections[0].heading, "GPU gpu-a");
  ASSERT_EQ(sections[0].capabilities.size(), 2u);
  EXPECT_EQ(sections[0].capabilities[0].codec, Codec::hevc);  // matrix order inside a GPU
  EXPECT_EQ(sections[1].gpuID, "gpu-b");

  RuntimeCodecMatrix software;
  software.entries = {cell("gpu-a", Codec::h264, Op::encode, 0)};
  EXPECT_TRUE(Model::sections(software).empty());
}

// The no-matrix text depends on whether a matrix has arrived, not on whether it has rows to show.
TEST_F(CodecMatrixViewModelTest, SoftwareOnlyMatrixShowsNeitherSectionsNorNoMatrixText) {
  script.answer.entries = {cell("gpu-a", Codec::h264, Op::encode, 0)};
  model->refresh(false);
  settle();
  EXPECT_TRUE(model->sections().empty());
  EXPECT_FALSE(model->showsNoMatrixText());
}

// The language is global state, so the destructor puts it back to automatic for later tests. Its
// body runs before the members are destroyed, so this still happens with XDG_CONFIG_HOME pointing
// at the temporary folder. `folder` must be declared first because `config` uses its path.
class CodecStatusTest : public testing::Test {
 protected:
  test::TempFolder folder;
  test::ScopedEnvironment config{"XDG_CONFIG_HOME", folder.path().string()};
  ~CodecStatusTest() override { HostLocalization::select(HostLanguagePreference::automatic); }
};

// Two operations by three codecs make six places in the table; one is filled, so five must be
// reported as unverified.
TEST_F(CodecStatusTest, OneEncodeCellLeavesFiveUnverifiedInEitherLanguage) {
  const std::vector<RuntimeCodecCapability> list{cell("gpu-a", Codec::h264, Op::encode)};
  for (const auto& [language, unverified] : {std::pair{HostLanguagePreference::english, "Unverified"},
                                             std::pair{HostLanguagePreference::indonesian, "Belum terverifikasi"}}) {
    HostLocalization::select(language);
    int missing = 0;
    for (const auto operation : {Op::encode, Op::decode}) {
      for (const auto codec : allRuntimeVideoCodecs) {
        const auto* found = Model::capability(list, operation, codec);
        const auto status = Model::status(found, CodecMatrixAppearance::light);
        if (operation == Op::encode && codec == Codec::h264) {
          ASSERT_NE(found, nullptr);
          EXPECT_EQ(status.text, "\u2713 Supported");
          EXPECT_EQ(status.tooltip, "reason of gpu-a");
          continue;
        }
        ++missing;
        EXPECT_EQ(found, nullptr);
        // The status text is expected to be the same in both runs; only the tooltip follows the
        // language.
        EXPECT_EQ(status.text, "\u2212 Unsupported");
        EXPECT_EQ(status.tooltip, unverified);
      }
    }
    EXPECT_EQ(missing, 5);
    EXPECT_EQ(CodecMatrixTexts::current().unverified, unverified);
  }
  HostLocalization::select(HostLanguagePreference::indonesian);
  EXPECT_EQ(CodecMatrixTexts::current().title, "Dukungan codec perangkat");
  HostLocalization::select(HostLanguagePreference::english);
  const auto texts = CodecMatrixTexts::current();
  EXPECT_EQ(texts.title, "Device codec support");
  EXPECT_EQ(texts.subtitle, "Hardware encode and decode · per GPU and backend");
  EXPECT_EQ(texts.recheck, "Recheck");
  EXPECT_EQ(texts.checking, "Checking configuration…");
  EXPECT_EQ(texts.details, "Host ↔ Receiver details");
  EXPECT_EQ(texts.operation, "Operation");
}

TEST(CodecStatus, ColoursAndTextsByResultAndAppearance) {
  const auto supported = cell("gpu-a", Codec::hevc, Op::decode);
  // 0x1F lacks one of the six bits in 0x3F, so this cell counts as unknown although its stored
  // support says supported.
  const auto fiveBits = cell("gpu-a", Codec::hevc, Op::decode, 1, 0x1F);
  const auto refused = cell("gpu-a", Codec::hevc, Op::decode, 1, 0x3F, ZYLCodecSupportUnsupported);
  struct Row {
    const char* name;
    const RuntimeCodecCapability* capability;
    CodecMatrixAppearance appearance;
    bool supported;
    std::uint32_t text, background;
  };
  const Row rows[] = {
      {"supported light", &supported, CodecMatrixAppearance::light, true, 0x1A6B45, 0xEDF7F0},
      {"supported dark", &supported, CodecMatrixAppearance::dark, true, 0x86D9AD, 0x23392E},
      {"unknown light", &fiveBits, CodecMatrixAppearance::light, false, 0x865041, 0xF9F0EC},
      {"unsupported dark", &refused, CodecMatrixAppearance::dark, false, 0xE6AD9D, 0x3C2D29},
  };
  // Unknown and refused cells share one text, and a cell that exists keeps its own reason as the
  // tooltip whatever the result.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto status = Model::status(row.capability, row.appearance);
    EXPECT_EQ(status.supported, row.supported);
    EXPECT_EQ(status.text, row.supported ? "\u2713 Supported" : "\u2212 Unsupported");
    EXPECT_EQ(status.tooltip, "reason of gpu-a");
    EXPECT_EQ(status.textColor, row.text);
    EXPECT_EQ(status.backgroundColor, row.background);
  }
}

}  // namespace
}  // namespace zyl::host
