// The host's encoder evidence over a codec inspection of the test's own and a
// recording stand-in for the engine (the real engine where its check counts).
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/bridge/smart_json.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-host/codecs/codec_inspection.hpp"
#include "stream-host/codecs/codec_probe_runner.hpp"
#include "stream-host/codecs/device_report.hpp"
#include "stream-host/codecs/smart_codec_evidence.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::host {
namespace {

using platform::Json;
using smart::DesktopWire::Failure;

constexpr const char* kContext = "inventory-v1|linux|test|recipe|device";
constexpr const char* kHost = "host-7";
const RuntimeCodecProfile k1080p60{1920, 1080, 60, 8, 20'000'000, true, false, false, false};
// The JSON form of k1080p60. The scripted engine answers this profile while store() files its
// cells under k1080p60, so the two have to change together.
const Json kProfile = Json::parse(R"({"width":1920,"height":1080,"fps":60,"bitDepth":8,"bitrate":20000000,)"
                                  R"("lowLatency":true,"hdr":false,"chroma444":false})");

// The host id is taken as Json rather than as a string so that a test can also pass a value of the
// wrong type, such as the number 7.
Json playerRequest(const Json& hostId = kHost) {
  return Json{{"command", "encoderCapabilities"}, {"hostId", hostId}, {"sessionWidth", 1920}};
}

// One encode cell of `profile`: hardware on the media engine or software on the CPU.
RuntimeCodecCapability encodeCell(RuntimeVideoCodec codec, bool hardware, std::uint32_t support,
                                  const RuntimeCodecProfile& profile = k1080p60) {
  // The support argument is the raw native value. As the tables below use it, 0 is unknown, 1 is
  // unsupported and 2 is supported.
  RuntimeCodecCapability cell;
  cell.gpuID = std::string(hardware ? kMediaEngineGPUID : kSoftwareGPUID);
  cell.gpu = std::string(hardware ? kMediaEngineGPUName : kSoftwareGPUName);
  cell.backend = std::string(hardware ? kMediaEngineBackend : kSoftwareBackend);
  cell.codec = codec;
  cell.operation = RuntimeCodecOperation::encode;
  cell.profile = profile;
  cell.reason = "probe";
  // The observation repeats the codec, operation and profile in native form. They are derived from
  // the same arguments as the fields above, so the two descriptions of the cell cannot disagree.
  cell.observation = ZYLCodecObservation{static_cast<std::uint32_t>(codec), ZYLCodecOperationEncode, support,
                                         profile.native(), 0x3F, static_cast<std::uint8_t>(hardware ? 1 : 0)};
  return cell;
}

// Records every engine request; answers the profile and a marked evidence.
struct ScriptedEngine {
  // Left changeable so that a test can have the engine answer a damaged profile.
  Json profile = kProfile;
  std::vector<std::string> ops;

  ZYLSmartCodecEvidence::Protocol protocol() {
    // Captures this, so the engine object must outlive the returned function. In return, a profile
    // changed after protocol() was called is still the one answered.
    return [this](const Json& request) {
      ops.push_back(request.at("op").get<std::string>());
      if (request.at("op") == "evidence_profile") return profile;
      // Any op other than evidence_profile is treated as the check. The reply is the evidence plus
      // a marker, which lets a test see that report() handed back the engine's reply and not its
      // own draft.
      Json checked = request.at("evidence");
      checked["checkedByEngine"] = true;
      return checked;
    };
  }
};

class SmartCodecEvidence : public ::testing::Test {
 protected:
  // Stores two matrices: the given cells under the native profile, and one supported H.264
  // hardware cell under the rtp profile. An rtp report therefore has one row whatever cells are
  // passed in. The table tests call this once per row and count on the new report replacing the
  // previous one.
  void store(std::vector<RuntimeCodecCapability> cells) {
    const RuntimeCodecProfile rtp = [] {
      RuntimeCodecProfile profile = k1080p60;
      profile.rtp = true;
      return profile;
    }();
    const DeviceReport report{{RuntimeCodecMatrix{std::move(cells), k1080p60},
                               RuntimeCodecMatrix{{encodeCell(RuntimeVideoCodec::h264, true, 2, rtp)}, rtp}},
                              {}};
    const std::string data = report.data();
    inspection_.inventory().start(kContext, true, [data] { return data; });
    ASSERT_TRUE(inspection_.inventory().wait(kContext, 60));
  }

  // Fixes the host, the binding and the codec mask 0x000A, so a test varies only the transport,
  // the mode and the request. protocol() is taken anew on each call, but ops keeps growing until a
  // test clears it.
  Json report(bool rtp, StreamEncoderMode mode, const Json& request = playerRequest()) {
    return ZYLSmartCodecEvidence::report(request, kHost, "binding-1", rtp, mode, std::nullopt, 0x000A,
                                         {inspection_, engine_.protocol()});
  }

  zyl::test::TempFolder folder_;
  CodecInspection inspection_{folder_.path() / "device-inventory-v1.json", kContext};
  ScriptedEngine engine_;
};

TEST_F(SmartCodecEvidence, AForeignOrMissingHostIsRefusedBeforeTheEngine) {
  store({encodeCell(RuntimeVideoCodec::h264, true, 2)});
  // Another host, a number, an object without the member and a value that is no object at all must
  // end in the same Failure.
  for (const Json& request : {playerRequest("host-8"), playerRequest(7), Json::object(), Json::array()}) {
    EXPECT_THROW(report(false, StreamEncoderMode::hardwarePreferred, request), Failure) << request;
  }
  Json withoutHost = playerRequest();
  withoutHost.erase("hostId");
  EXPECT_THROW(report(false, StreamEncoderMode::hardwarePreferred, withoutHost), Failure);
  // ops is not cleared between the requests, so an empty list proves that none of the five
  // refusals reached the engine.
  EXPECT_TRUE(engine_.ops.empty());
}

TEST_F(SmartCodecEvidence, AnEvidenceProfileOutOfRangeIsInvalid) {
  store({encodeCell(RuntimeVideoCodec::h264, true, 2)});
  struct Row {
    const char* key;
    Json value;
  };
  // Each row damages one member: 3841 and 23 are range breaches, hdr as 0 has the wrong type, and
  // 1920.5 is a number but not a whole one.
  const Row rows[] = {{"width", 3'841}, {"height", 1}, {"fps", 23}, {"bitDepth", 11}, {"bitrate", 0},
                      {"hdr", 0},       {"width", 1920.5}};
  for (const Row& row : rows) {
    // Starts again from the good profile, otherwise the damage of earlier rows would stay and hide
    // what the current row shows.
    engine_.profile = kProfile;
    engine_.profile[row.key] = row.value;
    EXPECT_THROW(report(false, StreamEncoderMode::hardwarePreferred), Failure) << row.key << " " << row.value;
  }
  engine_.profile = Json::array();
  EXPECT_THROW(report(false, StreamEncoderMode::hardwarePreferred), Failure);
}

TEST_F(SmartCodecEvidence, EngineErrorsPassThrough) {
  store({encodeCell(RuntimeVideoCodec::h264, true, 2)});
  // The return type is spelled out because the body only throws; it would be deduced as void,
  // which does not fit a function that returns Json.
  const ZYLSmartCodecEvidence::Protocol failing = [](const Json&) -> Json {
    throw smart::ZYLSmartError("invalid_contract", false, 0);
  };
  try {
    ZYLSmartCodecEvidence::report(playerRequest(), kHost, "b", false, StreamEncoderMode::hardwarePreferred,
                                  std::nullopt, 0x000A, {inspection_, failing});
    // Reached only if report() returns normally. An exception of another type passes the handler
    // below and fails the test through GoogleTest.
    FAIL() << "no error";
  } catch (const smart::ZYLSmartError& error) {
    EXPECT_EQ(error.code(), "invalid_contract");
  }
}

TEST_F(SmartCodecEvidence, TheEncoderChoice) {
  const auto h264 = RuntimeVideoCodec::h264;
  const auto hevc = RuntimeVideoCodec::hevc;
  struct Row {
    const char* name;
    std::vector<RuntimeCodecCapability> cells;
    bool rtp;
    StreamEncoderMode mode;
    const char* preference;
    Json selectedGpu;  // null when none
    std::size_t matrixRows;
  };
  // The rtp row ignores software-only and reads the rtp matrix, hence one row. With hardware
  // preferred, software is selected only when a software cell is usable and no hardware cell is;
  // if nothing is usable the choice stays with hardware. The matrix lists the cells the mode
  // admits, usable or not, so the third case keeps all 4, while software-only drops the hardware
  // cell and keeps 1.
  const Row rows[] = {
      {"rtp overrides software only", {encodeCell(h264, false, 2), encodeCell(h264, true, 2)}, true,
       StreamEncoderMode::softwareOnly, "VideoToolbox", std::string(kMediaEngineGPUID), 1},
      {"preferred, hardware usable", {encodeCell(h264, true, 2), encodeCell(h264, false, 2)}, false,
       StreamEncoderMode::hardwarePreferred, "VideoToolbox", std::string(kMediaEngineGPUID), 2},
      {"preferred, only software usable",
       {encodeCell(h264, true, 1), encodeCell(hevc, true, 0), encodeCell(hevc, false, 2), encodeCell(h264, false, 2)},
       false, StreamEncoderMode::hardwarePreferred, "software", std::string(kSoftwareGPUID), 4},
      {"preferred, nothing usable", {encodeCell(h264, true, 1), encodeCell(h264, false, 1)}, false,
       StreamEncoderMode::hardwarePreferred, "VideoToolbox", std::string(kMediaEngineGPUID), 2},
      {"software only", {encodeCell(h264, true, 2), encodeCell(h264, false, 2)}, false,
       StreamEncoderMode::softwareOnly, "software", std::string(kSoftwareGPUID), 1},
      {"hardware only without hardware cells", {encodeCell(h264, false, 2)}, false, StreamEncoderMode::hardwareOnly,
       "VideoToolbox", nullptr, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    store(row.cells);
    const Json document = report(row.rtp, row.mode);
    EXPECT_EQ(document.at("encoderPreference"), row.preference);
    // The null default makes a missing member and an explicit null compare alike, which is how a
    // row says that no GPU was selected.
    EXPECT_EQ(document.value("selectedGpuId", Json()), row.selectedGpu);
    EXPECT_EQ(document.at("videoCodecMatrix").size(), row.matrixRows);
    EXPECT_EQ(document.at("vendor"), 4203);
    EXPECT_EQ(document.at("hostId"), kHost);
    EXPECT_EQ(document.at("desktop"), (Json{{"state", "ready"}, {"binding", "binding-1"}}));
  }
}

TEST_F(SmartCodecEvidence, OnlyACompleteReportIsCheckedByTheEngine) {
  struct Row {
    const char* name;
    std::vector<RuntimeCodecCapability> cells;
    StreamEncoderMode mode;
    bool complete;
  };
  // Complete means that a GPU was selected and no listed cell is unknown. Unsupported is a decided
  // answer and does not stand in the way. The last row has no unknown cell either, but its only
  // cell is software and the mode admits hardware, so nothing is left to select.
  const Row rows[] = {
      {"supported and unsupported", {encodeCell(RuntimeVideoCodec::h264, true, 2), encodeCell(RuntimeVideoCodec::av1, true, 1)},
       StreamEncoderMode::hardwareOnly, true},
      {"one unknown", {encodeCell(RuntimeVideoCodec::h264, true, 2), encodeCell(RuntimeVideoCodec::hevc, true, 0)},
       StreamEncoderMode::hardwareOnly, false},
      {"nothing selected", {encodeCell(RuntimeVideoCodec::h264, false, 2)}, StreamEncoderMode::hardwareOnly, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    store(row.cells);
    // The engine is shared by the rows, so its record has to start empty for the count below:
    // profile and check make 2 requests, the profile alone makes 1.
    engine_.ops.clear();
    const Json document = report(false, row.mode);
    EXPECT_EQ(document.at("probeComplete"), row.complete);
    EXPECT_EQ(document.contains("checkedByEngine"), row.complete);
    EXPECT_EQ(engine_.ops.size(), row.complete ? 2u : 1u);
  }
}

TEST_F(SmartCodecEvidence, ARunningInspectionSkipsTheEngineCheck) {
  store({encodeCell(RuntimeVideoCodec::h264, true, 2)});
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> entered;
  // The second inspection blocks inside its own work, which keeps the inventory busy for as long
  // as the test needs. entered is captured by reference and so must live until the work has
  // signalled it; released is a shared future and is copied.
  inspection_.inventory().start(kContext, true, [&entered, released] {
    entered.set_value();
    released.wait();
    return std::string();
  });
  // Waiting for the signal guarantees that the work has begun, so the check below does not depend
  // on thread timing.
  entered.get_future().wait();
  ASSERT_TRUE(inspection_.inspectionChecking());
  const Json document = report(false, StreamEncoderMode::hardwarePreferred);
  // Has to come before the wait on the inventory, because the blocked work cannot finish until it
  // is released.
  release.set_value();
  inspection_.inventory().wait(kContext, 60);
  // The stored cell is supported and would count as complete on its own; the running inspection
  // alone makes the report incomplete.
  EXPECT_EQ(document.at("probeComplete"), false);
  EXPECT_EQ(engine_.ops, std::vector<std::string>{"evidence_profile"});
}

// The engine itself accepts a complete report of this host.
TEST_F(SmartCodecEvidence, TheEngineAcceptsACompleteReport) {
  store({encodeCell(RuntimeVideoCodec::h264, true, 2), encodeCell(RuntimeVideoCodec::hevc, true, 1),
         encodeCell(RuntimeVideoCodec::av1, true, 1)});
  // The adjacent raw strings join into one JSON text. Its hostId has to equal kHost, and its video
  // values describe k1080p60: 20 in bitrateMbps stands for the 20000000 bit/s of the stored cells.
  const Json request = Json::parse(R"({"product":"ZYL Stream Receiver","protocolVersion":3,)"
                                   R"("command":"encoderCapabilities","capabilityVersion":1,"codec":"auto",)"
                                   R"("receiverId":"player-3","hostId":"host-7","sessionWidth":1920,)"
                                   R"("sessionHeight":1080,"sessionFps":60,"bitDepth":8,"bitrateMbps":20,)"
                                   R"("lowLatency":true,"hdr":false,"chroma444":false})");
  // Calls the static function directly, since the fixture's report() would put the scripted engine
  // in place of the real one.
  const Json checked = ZYLSmartCodecEvidence::report(request, kHost, "binding-1", false,
                                                     StreamEncoderMode::hardwarePreferred, std::nullopt, 0x000A,
                                                     {inspection_, smart::ZYLSmartJSON::checked});
  EXPECT_EQ(checked.at("probeComplete"), true);
  EXPECT_EQ(checked.at("encoderPreference"), "VideoToolbox");
}

}  // namespace
}  // namespace zyl::host
