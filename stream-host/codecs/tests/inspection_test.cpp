/*
 * Checks codec inspection from the identity of the device, through the grid of profiles and the
 * stored report, to complete inspections that run in the background and across processes. The
 * early tests call plain functions and compare exact lists. The lifecycle tests start an
 * inspection on a file in a temporary folder, wait on its inventory and then compare stored cells,
 * the generation number and the calls a fake runner recorded. Where two processes or threads must
 * meet at a known point, a printed line or a condition variable marks it, not a delay.
 */
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>
#include <thread>

#include "codec-preparation/codec_inventory_row.hpp"
#include "codec-preparation/device_codec_inventory.hpp"
#include "codec-preparation/file_error.hpp"
#include "stream-host/codecs/codec_inspection.hpp"
#include "stream-host/codecs/device_report.hpp"
#include "stream-host/codecs/inspection_context.hpp"
#include "stream-host/codecs/inspection_grid.hpp"
#include "stream-host/codecs/tests/helpers/fake_probe_runner.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::host {
namespace {

using platform::Json;
using test::FakeProbeRunner;

namespace fs = std::filesystem;

std::vector<std::string> describeAll(const std::vector<RuntimeCodecProfile>& profiles) {
  std::vector<std::string> lines;
  for (const auto& profile : profiles) lines.push_back(FakeProbeRunner::describe(profile));
  return lines;
}

// ---------------------------------------------------------------- context

TEST(InspectionContext, RenderNodesAndTheCodecLibrary) {
  const zyl::test::TempFolder folder;
  const fs::path drm = folder.path() / "drm";
  // Builds one device folder as the reader expects it. The values end in a newline, which must not
  // reach the result. The driver link points at a folder that is not created, so the driver's name
  // can come only from the link's target path.
  const auto node = [&](const char* name, const char* vendor, const char* device, const char* driver) {
    fs::create_directories(drm / name / "device");
    std::ofstream(drm / name / "device" / "vendor") << vendor << "\n";
    std::ofstream(drm / name / "device" / "device") << device << "\n";
    fs::create_directory_symlink(fs::path("../../../bus/pci/drivers") / driver, drm / name / "device" / "driver");
  };
  // Node 129 is created before 128, while the expected text lists 128 first.
  node("renderD129", "0x1002", "0x73bf", "amdgpu");
  node("renderD128", "0x8086", "0x9a49", "i915");
  node("card0", "0x8086", "0x9a49", "i915");  // not a render node

  const std::string device = inspectionDevice(drm);
  EXPECT_TRUE(device.starts_with("128:i915 8086:9a49|129:amdgpu 1002:73bf|libavcodec:")) << device;
  // Two nodes and the library make three parts and so two bars; card0 would add a third bar.
  EXPECT_EQ(std::count(device.begin(), device.end(), '|'), 2);
  // A missing folder is no error: the node parts drop out and the text starts with the library.
  EXPECT_TRUE(inspectionDevice(folder.path() / "missing").starts_with("libavcodec:"));

  // Compared in full, so a change to any part of the version text has to be made here too.
  EXPECT_EQ(inspectionVersion(), "native-rtp-probe-recipe-v3|annexb-direct-block-v1|0.1.0");
  const std::string context = inspectionContext();
  EXPECT_TRUE(context.starts_with("inventory-v1|linux|")) << context;
  EXPECT_TRUE(context.find("|native-rtp-probe-recipe-v3|") != std::string::npos) << context;
}

// ---------------------------------------------------------------- grid

TEST(InspectionGrid, NinetyProfilesBaseThenCopiesThenLadder) {
  const auto profiles = inspectionProfiles(std::nullopt);
  // An assertion that ends the test, because the code below indexes into the list.
  ASSERT_EQ(profiles.size(), 90u);
  // 58 rtp profiles leave 32 native ones; the probe count in ProbesInOrder rests on this split.
  EXPECT_EQ(std::count_if(profiles.begin(), profiles.end(), [](const auto& p) { return p.rtp; }), 58);
  const std::vector<std::string> described = describeAll(profiles);
  // The bitrate doubles with the frame rate, as in 10, 20 and 40 Mbit/s for 1080p, except at
  // 2160p120, where 100 stands instead of 160.
  EXPECT_EQ(std::vector<std::string>(described.begin(), described.begin() + 9), (std::vector<std::string>{
                      "1280x720@30 6000000", "1280x720@60 12000000", "1280x720@120 24000000",
                      "1920x1080@30 10000000", "1920x1080@60 20000000", "1920x1080@120 40000000",
                      "3840x2160@30 40000000", "3840x2160@60 80000000", "3840x2160@120 100000000"}));
  // Profiles 9 to 17 repeat 0 to 8 in the same order with nothing but rtp changed; profile 13, for
  // example, is the rtp copy of profile 4.
  for (std::size_t i = 0; i < 9; ++i) {
    RuntimeCodecProfile copy = profiles[i];
    copy.rtp = true;
    EXPECT_EQ(profiles[9 + i], copy) << i;
  }
  for (const auto& profile : profiles) {
    EXPECT_TRUE(profile.bitDepth == 8 && profile.lowLatency && !profile.hdr && !profile.chroma444);
    EXPECT_GE(profile.height, 720) << FakeProbeRunner::describe(profile);
  }
  // The text omits bit depth, HDR, 4:4:4 and low latency, but the loop above has shown these to be
  // equal throughout, so distinct text here is the same as distinct profiles.
  EXPECT_EQ(std::set<std::string>(described.begin(), described.end()).size(), profiles.size()) << "no profile twice";
}

TEST(InspectionGrid, LadderBitratesOf1080p60) {
  // Multisets, so a bitrate that appears twice makes the comparison fail instead of vanishing.
  std::multiset<std::string> native;
  std::multiset<std::string> rtp;
  for (const auto& profile : inspectionProfiles(std::nullopt)) {
    // The base profile and its rtp copy pass this filter as well, which is why 20 is in both
    // expected sets. The division drops any fraction of a Mbit/s.
    if (profile.width != 1920 || profile.height != 1080 || profile.fps != 60) continue;
    (profile.rtp ? rtp : native).insert(std::to_string(profile.bitrate / 1'000'000));
  }
  EXPECT_EQ(native, (std::multiset<std::string>{"20", "18", "15"}));
  EXPECT_EQ(rtp, (std::multiset<std::string>{"20", "16", "13", "12", "8", "6"}));
}

TEST(InspectionGrid, SelectedProfileAddedOnlyWhenNew) {
  const auto plain = inspectionProfiles(std::nullopt);
  // Index 4 is the fifth base profile, 1920x1080@60 at 20 Mbit/s; asking for it must leave both
  // the length and the order unchanged.
  EXPECT_EQ(inspectionProfiles(plain[4]), plain) << "1920x1080@60 and its rtp copy are already there";

  const RuntimeCodecProfile hdr{3840, 2160, 60, 10, 50'000'000, true, true, false, true};
  const auto withHDR = inspectionProfiles(hdr);
  // One asked profile adds two entries, 90 + 2 = 92. The native form comes first even though the
  // rtp form was asked for.
  ASSERT_EQ(withHDR.size(), 92u);
  RuntimeCodecProfile nativeHDR = hdr;
  nativeHDR.rtp = false;
  EXPECT_EQ(withHDR[90], nativeHDR);
  EXPECT_EQ(withHDR[91], hdr);
}

TEST(InspectionGrid, ProbesInOrder) {
  FakeProbeRunner runner;
  const DeviceReport report = runInspection(runner, std::nullopt);
  const auto calls = runner.calls();
  // 32 native profiles with 8 probes each and 58 rtp profiles with 6 each give 256 + 348 = 604;
  // the 4:4:4 questions add 6.
  ASSERT_EQ(calls.size(), 604u + 6u);
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 8),
            (std::vector<std::string>{"encode h264 1280x720@30 6000000 mode 1", "decode h264 1280x720@30 6000000",
                                      "encode hevc 1280x720@30 6000000 mode 1", "decode hevc 1280x720@30 6000000",
                                      "encode av1 1280x720@30 6000000 mode 1", "decode av1 1280x720@30 6000000",
                                      "encode h264 1280x720@30 6000000 mode 2", "encode hevc 1280x720@30 6000000 mode 2"}));
  // The nine native base profiles take calls 0 to 71, so the first rtp profile starts at call 72.
  const std::size_t firstRtp = 9 * 8;
  EXPECT_EQ(calls[firstRtp], "encode h264 1280x720@30 6000000 rtp mode 1");
  EXPECT_EQ(calls[firstRtp + 5], "decode av1 1280x720@30 6000000 rtp");
  // Call 78 is already the next profile: an rtp profile has no mode 2 encodes, which accounts for
  // its 6 probes against 8.
  EXPECT_EQ(calls[firstRtp + 6], "encode h264 1280x720@60 12000000 rtp mode 1");
  // The 4:4:4 questions come after the whole grid, with modes in the order 1, 0, 2 and both ranges
  // for each mode.
  EXPECT_EQ(std::vector<std::string>(calls.end() - 6, calls.end()),
            (std::vector<std::string>{"444 1:0", "444 1:1", "444 0:0", "444 0:1", "444 2:0", "444 2:1"}));

  ASSERT_EQ(report.matrices.size(), 90u);
  EXPECT_EQ(report.matrices[0].entries.size(), 8u);
  EXPECT_EQ(report.matrices[9].entries.size(), 6u);
  EXPECT_EQ(report.h264444.size(), 6u);
  EXPECT_TRUE(report.h264444.at("1:1"));
}

// ---------------------------------------------------------------- stored report

DeviceReport smallReport() {
  // AV1 is unsupported and the other codecs supported, so the report holds more than one status.
  FakeProbeRunner runner([](RuntimeVideoCodec codec, RuntimeCodecOperation, const RuntimeCodecProfile&) {
    return codec == RuntimeVideoCodec::av1 ? ZYLCodecSupportUnsupported : ZYLCodecSupportSupported;
  });
  const RuntimeCodecProfile native{1920, 1080, 60, 8, 20'000'000, true, false, false, false};
  RuntimeCodecProfile rtp = native;
  rtp.rtp = true;
  RuntimeCodecMatrix first{{}, native};
  first.entries.push_back(runner.probeEncoder(RuntimeVideoCodec::h264, native, std::nullopt,
                                              StreamEncoderMode::hardwareOnly, std::nullopt));
  first.entries.push_back(runner.probeDecoder(RuntimeVideoCodec::av1, native, std::nullopt));
  RuntimeCodecCapability unproven = runner.probeEncoder(RuntimeVideoCodec::hevc, native, std::nullopt,
                                                        StreamEncoderMode::softwareOnly, std::nullopt);
  // Clears bit 0x20 of the runner's 0x3F. One proof is then missing, and the row must read
  // "unknown" although the runner said supported.
  unproven.observation.validated = 0x1F;  // effective unknown, raw supported
  first.entries.push_back(unproven);
  RuntimeCodecMatrix second{{runner.probeDecoder(RuntimeVideoCodec::hevc, rtp, std::nullopt)}, rtp};
  return DeviceReport{{first, second}, {{"1:0", false}, {"1:1", true}}};
}

TEST(DeviceReport, WriterAndReaderRoundTrip) {
  const DeviceReport report = smallReport();
  const std::string data = report.data();
  EXPECT_EQ(DeviceReport::read(data), report);

  // Looks at the written form itself, since a writer and reader that share the same mistake would
  // still pass the round trip above.
  const auto payload = codec::ZYLDeviceCodecInventory::records(data);
  ASSERT_EQ(payload.reports.size(), 2u);
  // The rtp flag is stored once per report, in its extensions; the reader refuses a report without
  // it.
  EXPECT_EQ(payload.reports[0]["extensions"], Json::parse(R"({"rtp": false})"));
  EXPECT_EQ(payload.reports[1]["extensions"], Json::parse(R"({"rtp": true})"));
  EXPECT_EQ(payload.extensions, Json::parse(R"({"h264444": {"1:0": false, "1:1": true}})"));
  const auto rows = codec::ZYLCodecInventoryRow::decode(payload.reports[0]);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].status, "supported");
  EXPECT_EQ(rows[1].status, "unsupported");
  EXPECT_EQ(rows[2].status, "unknown");
  // The status alone would lose the runner's answer, so the raw number is kept beside it for the
  // reader to restore the cell.
  EXPECT_EQ(rows[2].extensions, Json::parse(R"({"rawSupport": 2})"));
  EXPECT_EQ(rows[2].validated, 0x1Fu);
  EXPECT_EQ(rows[2].hardware, false);
  EXPECT_EQ(rows[2].reason, "encode 20000000");
  EXPECT_EQ(rows[2].deviceId, kSoftwareGPUID);
}

TEST(DeviceReport, ReaderRejectsMalformedReports) {
  const auto payload = codec::ZYLDeviceCodecInventory::records(smallReport().data());
  // Decodes anew on each call, so an edit made for one case cannot leak into another.
  const auto rowsOf = [&](std::size_t report) { return codec::ZYLCodecInventoryRow::decode(payload.reports[report]); };
  // Packs edited rows into an otherwise valid document. The 4:4:4 map has a valid default, so a
  // case that leaves it alone can be refused only for its rows or report extensions.
  const auto rebuilt = [&](std::vector<codec::ZYLCodecInventoryRow> rows, const Json& reportExtensions,
                           const Json& extensions = Json::parse(R"({"h264444": {"1:0": false}})")) {
    return codec::ZYLDeviceCodecInventory::payload({codec::ZYLCodecInventoryRow::record(rows, reportExtensions)},
                                                   extensions);
  };
  auto otherProfile = rowsOf(0);
  // Row 0 keeps 60 fps, so the rows of one report now disagree about their profile.
  otherProfile[1].profile["fps"] = 30;
  auto noRawSupport = rowsOf(0);
  noRawSupport[2].extensions = Json::object();
  auto noReason = rowsOf(0);
  noReason[0].reason.reset();
  auto noHardware = rowsOf(0);
  noHardware[0].hardware.reset();
  struct Row {
    const char* name;
    std::string data;
  };
  const Row rows[] = {
      {"a second report extension", rebuilt(rowsOf(0), Json::parse(R"({"rtp": false, "note": 1})"))},
      {"rtp not a Boolean", rebuilt(rowsOf(0), Json::parse(R"({"rtp": 0})"))},
      {"no report extension", rebuilt(rowsOf(0), Json::object())},
      {"rows of different profiles", rebuilt(otherProfile, Json::parse(R"({"rtp": false})"))},
      {"row without rawSupport", rebuilt(noRawSupport, Json::parse(R"({"rtp": false})"))},
      {"row without reason", rebuilt(noReason, Json::parse(R"({"rtp": false})"))},
      {"row without hardware", rebuilt(noHardware, Json::parse(R"({"rtp": false})"))},
      {"no rows", rebuilt({}, Json::parse(R"({"rtp": false})"))},
      {"4:4:4 value not a Boolean",
       rebuilt(rowsOf(0), Json::parse(R"({"rtp": false})"), Json::parse(R"({"h264444": {"1:0": "true"}})"))},
      {"no 4:4:4 map", rebuilt(rowsOf(0), Json::parse(R"({"rtp": false})"), Json::object())},
  };
  for (const Row& row : rows) {
    try {
      // Must throw: reaching the next line is the failure. An exception that is not a system_error
      // passes the handler and fails the test as well.
      DeviceReport::read(row.data);
      ADD_FAILURE() << row.name << ": accepted";
    } catch (const std::system_error& error) {
      EXPECT_EQ(error.code(), codec::FileError::fileReadCorruptFile) << row.name;
    }
  }
  // Text that is not JSON at all surfaces as the parser's own error, not as a corrupt file.
  EXPECT_THROW(DeviceReport::read("{not json"), platform::JsonError);
}

// ---------------------------------------------------------------- inspection lifecycle

const RuntimeCodecProfile kBase1080p60{1920, 1080, 60, 8, 20'000'000, true, false, false, false};
// Handed to the peer process as well, so both sides look up the same context in the shared file.
constexpr const char* kContext = "inventory-v1|linux|test|recipe|device";

// Holds every probe until released.
class GatedRunner : public test::FakeProbeRunner {
 public:
  // Only encoder probes wait here. That is enough to hold an inspection at its start, because its
  // first probe is an encode.
  RuntimeCodecCapability probeEncoder(RuntimeVideoCodec codec, const RuntimeCodecProfile& profile,
                                      const std::optional<CodecProbeGPU>& gpu, StreamEncoderMode mode,
                                      std::optional<StreamEncoderTuning> tuning) override {
    std::unique_lock lock(gate_);
    entered_ = true;
    // Both waits share one condition variable, so every waiter is woken and checks its own flag.
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
    // Released before the base call, which needs only its own lock.
    lock.unlock();
    return FakeProbeRunner::probeEncoder(codec, profile, gpu, mode, tuning);
  }
  void waitUntilEntered() {
    std::unique_lock lock(gate_);
    // The flag is tested before sleeping, so a probe that arrived earlier is not missed.
    changed_.wait(lock, [this] { return entered_; });
  }
  void open() {
    const std::lock_guard lock(gate_);
    // Never set back to false: later probes pass without waiting.
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex gate_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool open_ = false;
};

// The first encode still succeeds; the inspection's second probe, a decode, is the one that
// throws.
class ThrowingRunner : public test::FakeProbeRunner {
 public:
  RuntimeCodecCapability probeDecoder(RuntimeVideoCodec, const RuntimeCodecProfile&,
                                      const std::optional<CodecProbeGPU>&) override {
    throw std::runtime_error("probe exploded");
  }
};

// Each test gets a new fixture and with it an empty folder. The inspections are locals of the test
// body, so they are destroyed before folder_ is.
class CodecInspectionLifecycle : public ::testing::Test {
 protected:
  fs::path file() const { return folder_.path() / "device-inventory-v1.json"; }
  zyl::test::TempFolder folder_;
};

TEST_F(CodecInspectionLifecycle, RunsOnceAndPublishesAGeneration) {
  auto runner = std::make_shared<FakeProbeRunner>();
  CodecInspection inspection(file(), kContext, runner);
  // Before anything has run, the context is known and the generation is 0.
  EXPECT_EQ(inspection.inventoryIdentity(), (std::pair<std::string, std::uint64_t>{kContext, 0}));
  EXPECT_EQ(inspection.stored(kBase1080p60, true, true).entries[0].reason, kInspectionIncomplete);

  inspection.prepareStartup(false, std::nullopt);
  // prepareStartup returns while the probes may still be running, so the results are read only
  // after this wait.
  ASSERT_TRUE(inspection.inventory().wait(kContext, 120));
  EXPECT_FALSE(inspection.inspectionChecking());
  const auto [context, generation] = inspection.inventoryIdentity();
  EXPECT_EQ(context, kContext);
  EXPECT_GT(generation, 0u);
  // The grid asks eight probes for this native profile, but a query with these flags returns five
  // cells; with the last flag true, the failed answers in the tests below have six.
  EXPECT_EQ(inspection.stored(kBase1080p60, true, false).entries.size(), 5u);
  EXPECT_EQ(runner->finishedCount(), 1) << "the runner hears that the inspection is over";

  // A second start without force finds the complete report and runs nothing.
  const std::size_t calls = runner->calls().size();
  inspection.prepareStartup(false, std::nullopt);
  inspection.inventory().wait(kContext, 120);
  EXPECT_EQ(runner->calls().size(), calls);
  EXPECT_EQ(inspection.inventoryIdentity().second, generation);

  // A forced detect probes again with the asked profile in the grid.
  const RuntimeCodecProfile odd{1600, 900, 48, 8, 9'000'000, true, false, false, false};
  // 1600x900@48 is not in the standard grid, so its cells can come only from this run.
  inspection.detect(odd, true, false, true);
  ASSERT_TRUE(inspection.inventory().wait(kContext, 120));
  EXPECT_EQ(inspection.stored(odd, true, false).entries.size(), 5u);
  EXPECT_GT(inspection.inventoryIdentity().second, generation);
}

// A reader keeps what it parsed only while the document stays the same:
// every report another object publishes reaches it.
TEST_F(CodecInspectionLifecycle, AReaderSeesEachReportAnotherObjectPublishes) {
  // Has no runner and stays the same object throughout, so what it learns can come only from the
  // file.
  const CodecInspection reader(file(), kContext);
  EXPECT_EQ(reader.stored(kBase1080p60, true, true).entries[0].reason, kInspectionIncomplete);

  auto runner = std::make_shared<FakeProbeRunner>();
  CodecInspection writer(file(), kContext, runner);
  writer.prepareStartup(false, std::nullopt);
  ASSERT_TRUE(writer.inventory().wait(kContext, 120));
  EXPECT_EQ(reader.stored(kBase1080p60, true, false).entries.size(), 5u);
  const RuntimeCodecProfile odd{1600, 900, 48, 8, 9'000'000, true, false, false, false};
  // Differs from kInspectionIncomplete: a complete report exists, but it does not contain this
  // profile.
  EXPECT_EQ(reader.stored(odd, true, false).entries[0].reason, kProfileNotInspected);

  writer.detect(odd, true, false, true);
  ASSERT_TRUE(writer.inventory().wait(kContext, 120));
  EXPECT_EQ(reader.stored(odd, true, false).entries.size(), 5u);
  // The forced run replaces the report, and the standard profiles must still be in it.
  EXPECT_EQ(reader.stored(kBase1080p60, true, false).entries.size(), 5u);
}

TEST_F(CodecInspectionLifecycle, RunningInspectionAnswersFailed) {
  auto runner = std::make_shared<GatedRunner>();
  CodecInspection inspection(file(), kContext, runner);
  inspection.prepareStartup(false, std::nullopt);
  // Without this wait the checks below could run before the first probe has begun.
  runner->waitUntilEntered();
  EXPECT_TRUE(inspection.inspectionChecking());
  const RuntimeCodecMatrix failed = inspection.stored(kBase1080p60, true, true);
  ASSERT_EQ(failed.entries.size(), 6u);
  EXPECT_EQ(failed.entries[0].reason, kInspectionIncomplete);
  // Must come before the wait, as the held probe cannot finish until the gate opens.
  runner->open();
  ASSERT_TRUE(inspection.inventory().wait(kContext, 120));
  EXPECT_FALSE(inspection.inspectionChecking());
}

TEST_F(CodecInspectionLifecycle, AThrowingBodyNamesItsFailureInEveryCell) {
  const auto runner = std::make_shared<ThrowingRunner>();
  CodecInspection inspection(file(), kContext, runner);
  inspection.prepareStartup(false, std::nullopt);
  inspection.inventory().wait(kContext, 120);
  EXPECT_EQ(runner->finishedCount(), 1) << "also when the inspection ends in an error";
  const RuntimeCodecMatrix failed = inspection.stored(kBase1080p60, true, true);
  ASSERT_EQ(failed.entries.size(), 6u);
  // The exception's text has to reach the stored cells, not just the fact that the inspection
  // failed.
  for (const auto& cell : failed.entries) EXPECT_NE(cell.reason.find("probe exploded"), std::string::npos) << cell.reason;
  // A failed inspection is published too and moves the generation on from 0.
  EXPECT_GT(inspection.inventoryIdentity().second, 0u);
}

TEST_F(CodecInspectionLifecycle, NothingRunsWithoutARunner) {
  CodecInspection inspection(file(), kContext);
  // Even a forced start does nothing without a runner, and it leaves no file behind.
  inspection.prepareStartup(true, std::nullopt);
  EXPECT_FALSE(inspection.inspectionChecking());
  EXPECT_FALSE(fs::exists(file()));
  auto runner = std::make_shared<FakeProbeRunner>();
  inspection.installRunner(runner);
  inspection.prepareStartup(false, std::nullopt);
  ASSERT_TRUE(inspection.inventory().wait(kContext, 120));
  // The full 604 grid probes and 6 4:4:4 questions: the earlier start without a runner must not
  // count as an inspection.
  EXPECT_EQ(runner->calls().size(), 610u);
}

TEST_F(CodecInspectionLifecycle, AnotherProcessProbingIsChecking) {
  zyl::test::ChildProcess peer(ZYL_INSPECTION_PEER, {file().string(), kContext});
  // The peer prints this from inside its first probe, so its inspection is under way when the
  // checks begin.
  ASSERT_EQ(peer.readLine(std::chrono::seconds(30)), "probing");
  const CodecInspection inspection(file(), kContext);
  EXPECT_TRUE(inspection.inspectionChecking());
  EXPECT_EQ(inspection.stored(kBase1080p60, true, true).entries.size(), 6u);
  EXPECT_EQ(inspection.inventoryIdentity().first, kContext);
}

// A person who quits during the first inspection: the process ends in the
// middle of it. The next start takes up the abandoned "Checking" document
// and asks only the probes that had not answered yet; the report it stores
// is the one an uninterrupted inspection stores.
TEST_F(CodecInspectionLifecycle, AnInspectionCutShortResumesWhereItStopped) {
  // The cuts fall before the first answer, inside the grid, and after 604 grid probes and three of
  // the six 4:4:4 questions.
  for (const std::size_t answered : {std::size_t{0}, std::size_t{250}, std::size_t{607}}) {
    SCOPED_TRACE("answered before the end: " + std::to_string(answered));
    // The rounds share one fixture, so the previous round's finished report has to go or there
    // would be nothing to resume.
    fs::remove_all(folder_.path());
    fs::create_directories(folder_.path());
    {
      zyl::test::ChildProcess peer(ZYL_INSPECTION_PEER, {file().string(), kContext, std::to_string(answered)});
      ASSERT_EQ(peer.readLine(std::chrono::seconds(60)), "probing");
      // SIGKILL cannot be caught, so the peer gets no chance to tidy up its file.
      ASSERT_EQ(::kill(peer.pid(), SIGKILL), 0);
      // Waits until the peer is really gone; 128 + 9 = 137 shows that the signal ended it.
      ASSERT_EQ(peer.wait(std::chrono::seconds(10)), 128 + SIGKILL);
    }
    auto runner = std::make_shared<FakeProbeRunner>();
    CodecInspection inspection(file(), kContext, runner);
    // The document left behind by a dead process must not count as a running inspection.
    EXPECT_FALSE(inspection.inspectionChecking());
    inspection.prepareStartup(false, std::nullopt);
    const auto stored = inspection.inventory().wait(kContext, 120);
    ASSERT_TRUE(stored);

    // A run without interruption supplies both the full list of calls and the report to compare
    // with.
    FakeProbeRunner whole;
    const DeviceReport uninterrupted = runInspection(whole, std::nullopt);
    const auto all = whole.calls();
    // Of 610 calls, 610, 360 and 3 remain for the three cuts: no answered probe is asked again and
    // none is skipped.
    EXPECT_EQ(runner->calls(), std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(answered), all.end()));
    // Saved and new answers can be joined into an equal report because the peer answers through
    // the same fake runner.
    EXPECT_EQ(DeviceReport::read(*stored), uninterrupted);
    EXPECT_EQ(inspection.inventoryIdentity().second, 2u);
    // The journal must be gone once the report is complete.
    EXPECT_FALSE(fs::exists(file().string() + ".journal"));
  }
}

}  // namespace
}  // namespace zyl::host
