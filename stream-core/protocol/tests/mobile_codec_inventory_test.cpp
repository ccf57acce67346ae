/*
 * Runs the device codec inventory through its states with fake probes and a report file in a
 * temporary folder. The fixture binds the static capabilities class to that file, installs the
 * probes, and undoes both after the test. A test starts a run with prepareStartup or recheck,
 * waits for it to end, then reads the snapshot, whose generation is the context text plus a run
 * number. Because the capabilities are static and shared between tests, a run has to end before
 * its probes and folder go away.
 */
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "codec-preparation/device_codec_inventory.hpp"
#include "stream-core/protocol/device_codec_capabilities.hpp"
#include "stream-core/protocol/device_codec_probe_plan.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::core {
namespace {

using namespace std::chrono_literals;
using platform::Json;

// Answers every test at once; counts the runs by their first test.
struct CountingProbes {
  // Held by shared pointer because the decode probe is copied into the capabilities. The probe and
  // this struct then add to and read one counter, and the atomic allows a run on another thread.
  std::shared_ptr<std::atomic<int>> runs = std::make_shared<std::atomic<int>>(0);
  ZYLDeviceCodecCapabilities::Probes probes() const {
    return {.decode =
                [runs = runs](std::uint32_t codec, const ZYLDeviceCodecProfile& profile, bool rtp) {
                  // These fields pick out the first test of the plan, 1280 wide at 30 fps and 6
                  // Mbit/s without low latency, for codec 2. It must match once per run: if the
                  // plan gained a second such test or dropped this one, the run counts below would
                  // be wrong.
                  if (!rtp && codec == 2 && profile.width == 1280 && profile.fps == 30 && !profile.lowLatency &&
                      profile.bitrate == 6'000'000) {
                    ++*runs;
                  }
                  ZYLDeviceCodecResult result{codec, "Decode", "Supported", "decoded", profile, {}, std::nullopt};
                  // Only RTP tests carry this flag, which lets StateTable prove that no RTP row
                  // reaches the results of a profile.
                  if (rtp) result.rtpH264High = true;
                  return result;
                },
            .encode = [](std::uint32_t codec, const ZYLDeviceCodecProfile& profile) {
              return ZYLDeviceCodecResult{codec, "Encode", codec == 4 ? "Unsupported" : "Supported", "encoded",
                                          profile, {}, std::nullopt};
            }};
  }
};

class MobileCodecInventory : public ::testing::Test {
 protected:
  // Resets what an earlier test may have left in the static state: the bound file, the operating
  // system override, the published value and the probes. The new temporary folder holds no report,
  // so a test begins at generation 0.
  void SetUp() override {
    ZYLDeviceCodecCapabilitiesTestAccess::bind(folder_.path() / "device-inventory-v1.json");
    ZYLDeviceCodecCapabilitiesTestAccess::setOperatingSystem(std::nullopt);
    ZYLDeviceCodecCapabilities::publish(std::nullopt);
    ZYLDeviceCodecCapabilities::installProbes(counting_.probes());
  }
  void TearDown() override {
    // The bind stays first: a run still in progress ends here, before the probes are removed and
    // the fixture's members are destroyed.
    ZYLDeviceCodecCapabilitiesTestAccess::bind(folder_.path() / "unused.json");  // waits for a run
    ZYLDeviceCodecCapabilitiesTestAccess::setOperatingSystem(std::nullopt);
    ZYLDeviceCodecCapabilitiesTestAccess::uninstallProbes();
  }
  std::filesystem::path file() const { return folder_.path() / "device-inventory-v1.json"; }
  // Builds the expected text from the context at the time of the call. After the operating system
  // is changed, generation(0) therefore means run 0 of the new context, not of the old one.
  std::string generation(int number) const { return ZYLDeviceCodecCapabilities::context() + "|" + std::to_string(number); }
  // wait() returns once the run ended; the profile only picks rows.
  void runToEnd() { ZYLDeviceCodecCapabilities::wait(ZYLDeviceCodecProfile::standard()); }

  test::TempFolder folder_;
  CountingProbes counting_;
};

TEST_F(MobileCodecInventory, ContextNamesTheKindRecipeAndCodecLibrary) {
  const std::string context = ZYLDeviceCodecCapabilities::context();
  EXPECT_TRUE(context.starts_with("inventory-v1|apple-mobile-tv|")) << context;
  EXPECT_NE(context.find("|apple-probe-recipe-v7-native-profile|annexb-direct-block-v1|"), std::string::npos) << context;
  EXPECT_NE(context.find(" libavcodec "), std::string::npos) << context;
  // The override must show up as a field of its own between two bars, since the context decides
  // whether a stored report belongs to this device.
  ZYLDeviceCodecCapabilitiesTestAccess::setOperatingSystem("Test OS 9");
  EXPECT_NE(ZYLDeviceCodecCapabilities::context().find("|Test OS 9|"), std::string::npos);
}

TEST_F(MobileCodecInventory, StateTable) {
  // No file.
  auto snapshot = ZYLDeviceCodecCapabilities::snapshot();
  ASSERT_TRUE(snapshot);
  // A missing file still gives a snapshot, with run number 0 and no rows, so callers can tell
  // "never probed" from a failure.
  EXPECT_EQ(snapshot->generation, generation(0));
  EXPECT_TRUE(snapshot->rows.empty());
  EXPECT_TRUE(ZYLDeviceCodecCapabilities::results(ZYLDeviceCodecProfile::standard()).empty());
  EXPECT_FALSE(ZYLDeviceCodecCapabilities::inspectionChecking());
  EXPECT_EQ(ZYLDeviceCodecCapabilities::inspectionFailure(), std::nullopt);

  // A run.
  ZYLDeviceCodecCapabilities::prepareStartup(false);
  const auto standard = ZYLDeviceCodecCapabilities::wait(ZYLDeviceCodecProfile::standard());
  snapshot = ZYLDeviceCodecCapabilities::snapshot();
  EXPECT_EQ(snapshot->generation, generation(1));
  // 44 decode profiles with decode and encode for three codecs give 264, 24 encode profiles for
  // two codecs give 48, and four RTP tests bring the sum to 316.
  EXPECT_EQ(snapshot->rows.size(), 316u);
  EXPECT_FALSE(ZYLDeviceCodecCapabilities::inspectionChecking());
  EXPECT_EQ(ZYLDeviceCodecCapabilities::inspectionFailure(), std::nullopt);
  EXPECT_EQ(*counting_.runs, 1);

  // Three decode rows of the standard profile, its encode rows, never the RTP row.
  ASSERT_EQ(standard.size(), 6u);
  // Rows alternate between decode and encode, codec by codec. For i = 5 the row is "Encode" and
  // the codec is 2 + 5 / 2 = 4.
  for (std::size_t i = 0; i < standard.size(); ++i) {
    EXPECT_EQ(standard[i].operation, i % 2 == 0 ? "Decode" : "Encode") << i;
    EXPECT_EQ(standard[i].codec, 2 + i / 2) << i;
    EXPECT_EQ(standard[i].rtpH264High, std::nullopt) << i;
    EXPECT_EQ(standard[i].profile, ZYLDeviceCodecProfile::standard()) << i;
  }

  // A non-forced start finds the complete report.
  ZYLDeviceCodecCapabilities::prepareStartup(false);
  runToEnd();
  // Both the number and the probe count must stand still; either one alone could hide a run that
  // was started and thrown away.
  EXPECT_EQ(ZYLDeviceCodecCapabilities::snapshot()->generation, generation(1));
  EXPECT_EQ(*counting_.runs, 1);

  // recheck probes again, with its selection.
  ZYLDeviceCodecProfile selected = ZYLDeviceCodecProfile::standard();
  // A frame delay of 2 matters only to the encoder, so the selection shares its decode rows with
  // the standard profile. It adds encode rows for codecs 2 and 3, hence 316 + 2 = 318.
  selected.maximumFrameDelayCount = 2;
  ZYLDeviceCodecCapabilities::recheck(selected);
  runToEnd();
  snapshot = ZYLDeviceCodecCapabilities::snapshot();
  EXPECT_EQ(snapshot->generation, generation(2));
  EXPECT_EQ(snapshot->rows.size(), 318u);
  EXPECT_EQ(ZYLDeviceCodecCapabilities::results(selected).size(), 5u);  // three decode, two encode
  EXPECT_EQ(*counting_.runs, 2);

  // Another operating system makes the stored report foreign.
  ZYLDeviceCodecCapabilitiesTestAccess::setOperatingSystem("Updated OS 2");
  // The report of run 2 is still in the file, but its context no longer matches. Numbering starts
  // over for the new context, so the next run is 1 again while the probe counter goes on to 3.
  EXPECT_EQ(ZYLDeviceCodecCapabilities::snapshot()->generation, generation(0));
  ZYLDeviceCodecCapabilities::prepareStartup(false);
  runToEnd();
  EXPECT_EQ(ZYLDeviceCodecCapabilities::snapshot()->generation, generation(1));
  EXPECT_EQ(*counting_.runs, 3);
}

TEST_F(MobileCodecInventory, WithoutProbesNothingStarts) {
  // Neither a forced start nor a recheck may begin a run now, and wait must still return. The
  // failure text is reported without a file being written.
  ZYLDeviceCodecCapabilitiesTestAccess::uninstallProbes();
  ZYLDeviceCodecCapabilities::prepareStartup(true);
  ZYLDeviceCodecCapabilities::recheck(ZYLDeviceCodecProfile::standard());
  runToEnd();
  EXPECT_EQ(ZYLDeviceCodecCapabilities::inspectionFailure(), "Device codec probes are not installed");
  EXPECT_EQ(ZYLDeviceCodecCapabilities::snapshot()->generation, generation(0));
  EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(MobileCodecInventory, AThrowingRunIsItsStoredFailure) {
  auto probes = counting_.probes();
  // The return type is spelled out because a body that only throws would be deduced as void and
  // would not fit the encode probe.
  probes.encode = [](std::uint32_t, const ZYLDeviceCodecProfile&) -> ZYLDeviceCodecResult {
    throw std::runtime_error("report could not be built");
  };
  ZYLDeviceCodecCapabilities::installProbes(probes);
  ZYLDeviceCodecCapabilities::prepareStartup(false);
  runToEnd();
  EXPECT_EQ(ZYLDeviceCodecCapabilities::inspectionFailure(), "report could not be built");
  const auto snapshot = ZYLDeviceCodecCapabilities::snapshot();
  // The failed run uses up its number. Decode tests that had succeeded before the throw leave no
  // rows behind.
  EXPECT_EQ(snapshot->generation, generation(1));
  EXPECT_TRUE(snapshot->rows.empty());
}

TEST_F(MobileCodecInventory, AReportThatDoesNotReadBackGivesNoRowsButItsGeneration) {
  ZYLDeviceCodecCapabilities::prepareStartup(false);
  runToEnd();
  // Another writer's record with a third extension key among this device's records.
  const std::string context = ZYLDeviceCodecCapabilities::context();
  // A second inventory object on the same file plays the other writer.
  codec::ZYLDeviceCodecInventory other(file());
  const auto report = *other.publication(context).report;
  auto payload = codec::ZYLDeviceCodecInventory::records(report);
  // The extra key goes into the last record only; the records before it stay readable, so an empty
  // result shows that the report is refused as a whole.
  payload.reports.back()["extensions"]["writer"] = "other";
  const std::string changed = codec::ZYLDeviceCodecInventory::payload(payload.reports, payload.extensions);
  // A complete report for this context exists already, so the run has to be forced to take place;
  // it becomes generation 2. The callback reads the changed text by reference, which therefore has
  // to outlive the wait below.
  other.start(context, true, [&] { return changed; });
  other.wait(context, 60);

  const auto snapshot = ZYLDeviceCodecCapabilities::snapshot();
  EXPECT_EQ(snapshot->generation, generation(2));
  EXPECT_TRUE(snapshot->rows.empty());
  EXPECT_TRUE(ZYLDeviceCodecCapabilities::wait(ZYLDeviceCodecProfile::standard()).empty());
}

TEST_F(MobileCodecInventory, AnotherProcessMidRunIsChecking) {
  test::ChildProcess peer(ZYL_INVENTORY_PEER,
                          {"die-while-checking", file().string(), ZYLDeviceCodecCapabilities::context()});
  // Waiting for this line guarantees that the child is inside its run; without it the checks below
  // could come too early.
  ASSERT_EQ(peer.readLine(60s), "probing");
  EXPECT_TRUE(ZYLDeviceCodecCapabilities::inspectionChecking());
  // The number is taken when a run begins, not when it ends, so it is visible while the other
  // process is still probing.
  EXPECT_EQ(ZYLDeviceCodecCapabilities::snapshot()->generation, generation(1));
  ::kill(peer.pid(), SIGKILL);
  // SIGKILL leaves the child no chance to clean up, and its exit is reported as 128 + 9 = 137. The
  // checking state has to end with the process, or a crash in mid-run would block later runs.
  EXPECT_EQ(peer.wait(10s), 128 + SIGKILL);
  EXPECT_FALSE(ZYLDeviceCodecCapabilities::inspectionChecking());
}

TEST_F(MobileCodecInventory, APublishedValueAnswersUntilWithdrawn) {
  // A published snapshot takes precedence over the file. Its generation does not have the form of
  // a real context, so it cannot have come from the report.
  ZYLDeviceCodecCapabilities::publish(ZYLDeviceCodecCapabilities::Snapshot{"ctx|4", {}});
  EXPECT_EQ(ZYLDeviceCodecCapabilities::snapshot()->generation, "ctx|4");
  ZYLDeviceCodecCapabilities::publish(std::nullopt);
  EXPECT_EQ(ZYLDeviceCodecCapabilities::snapshot()->generation, generation(0));
}

}  // namespace
}  // namespace zyl::core
