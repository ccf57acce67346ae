// The desktop broker's documents as a player sends them, one input a short
// conversation: up to eight documents of one peer (local or internet, with
// or without the host user's consent, asking for some input devices) for a
// broker on fake parts that starts, or fails to start, every session it
// approves. Whatever a document says, the answer is the host's document
// with its header and a state word, a lease answer passes the player's own
// check of a lease, and the broker never keeps more requests than its limit.
// Text members "@source", "@request", "@session" and "@generation" stand
// for the current source generation and the identifiers of the last lease
// answered, so that seeds can reach an approval and follow it up.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzz_json.hpp"
#include "fuzz/fuzz_target.hpp"
#include "platform/display/fake_display_service.hpp"
#include "platform/json.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/desktop/desktop_replies.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-host/desktop-broker/desktop_host_service.hpp"

namespace {

using namespace zyl::host;
using zyl::platform::Json;
namespace Wire = zyl::smart::DesktopWire;

constexpr std::size_t kDocuments = 8;
const std::string kPlayerKey(64, 'b');
const DesktopDisplayGeometry kGeometry{1, 0, 0, 2560, 1440, 109, 0};

ZYLLocalRecord pairing() {
  ZYLLocalRecord record;
  record.id = "player-1";
  record.key = kPlayerKey;
  record.name = "Laptop";
  record.platform = "linux";
  record.peerRole = "player";
  record.localRole = "host";
  record.pairId = std::string(32, 'e');
  record.revision = "1";
  record.inputDevices = 7;
  record.availableInputs = 7;
  record.epoch = "1";
  return record;
}

DesktopHostPeer peerOf(bool internet) {
  if (!internet) return {"player-1", kPlayerKey, "10.0.0.7", 1, "10.0.0.2", std::nullopt, pairing(), ""};
  const Json rtc{{"version", 12},
                 {"stack", "libwebrtc"},
                 {"transport_epoch", 1},
                 {"host_dtls_sha256", std::string(64, 'a')},
                 {"player_dtls_sha256", std::string(64, 'b')}};
  return {"player-1", kPlayerKey, "internet:access-1", 1, "",
          DesktopInternetAuthority{"access-1", rtc.dump(), Wire::kInputScope}, std::nullopt, ""};
}

// A broker on fake parts. Starts wait until the document's answer is in,
// then succeed or fail as the input says.
struct Broker {
  explicit Broker(bool startsSucceed) : succeed(startsSucceed) {
    DesktopHostService::Settings settings;
    settings.clock = [this] { return now; };
    settings.selectedEngine = [] { return ZYLStreamEngine::native; };
    auto display = zyl::platform::FakeDisplayService::active(1, 0, 0, 2560, 1440, 60);
    settings.leases = DesktopLeaseEnvironment{
        "/nonexistent", std::make_shared<zyl::platform::FakeDisplayService>(std::vector{display}),
        [] { return std::string(64, 'a'); }};
    settings.publish = [](const DesktopEngineAuthorization&) {};
    settings.fence = [](const DesktopEngineAuthorization&) {};
    service = DesktopHostService::create(
        "host-1", [] { return kGeometry; }, [] { return false; }, [](const DesktopHostPeer&) { return true; },
        std::move(settings));
    DesktopHostService::Hooks hooks;
    hooks.start = [this](const DesktopHostLease&, DesktopHostService::StartCompletion complete) {
      starts.push_back(std::move(complete));
    };
    hooks.stop = [](const DesktopHostLease&, DesktopHostService::StopCompletion complete) { complete(true); };
    hooks.availableInputs = [] { return 7; };
    service->install(std::move(hooks));
  }

  void settleStarts() {
    auto waiting = std::move(starts);
    starts.clear();
    for (auto& complete : waiting) complete(succeed);
  }

  bool succeed;
  std::uint64_t now = 5'000'000'000'000;
  std::vector<DesktopHostService::StartCompletion> starts;
  std::shared_ptr<DesktopHostService> service;
};

// The identifiers a conversation refers back to.
struct Conversation {
  std::string request;
  std::string session;
  std::string generation;

  void fillIn(Json& document, int depth = 0) const {
    if (!document.is_object() || depth > 2) return;
    for (auto& [key, value] : document.items()) {
      if (value.is_object()) fillIn(value, depth + 1);
      if (!value.is_string()) continue;
      const auto& text = value.get_ref<const std::string&>();
      if (text == "@source") value = kGeometry.generation();
      else if (text == "@request") value = request;
      else if (text == "@session") value = session;
      else if (text == "@generation") value = generation;
    }
  }
  void remember(const Json& answer) {
    if (answer.contains("requestId") && answer["requestId"].is_string()) request = answer["requestId"];
    if (answer.contains("sessionId") && answer["sessionId"].is_string()) session = answer["sessionId"];
    if (answer.contains("authorizationGeneration") && answer["authorizationGeneration"].is_string())
      generation = answer["authorizationGeneration"];
  }
};

void checkAnswer(const Json& answer, const DesktopHostPeer& peer) {
  ZYL_FUZZ_CHECK(answer.is_object());
  ZYL_FUZZ_CHECK(answer.value("product", "") == Wire::kHostProduct);
  ZYL_FUZZ_CHECK(answer.value("protocolVersion", 0) == 3 && answer.value("desktopVersion", 0) == 3);
  const auto status = answer.find("status");
  ZYL_FUZZ_CHECK(status != answer.end() && status->is_string() && !status->get_ref<const std::string&>().empty());
  // A lease answered to a local player is one the player takes.
  if (!peer.internet && Wire::states().contains(status->get<std::string>()) && answer.contains("requestId")) {
    try {
      Wire::lease(answer, Wire::kInputScope, false);
    } catch (const Wire::Failure&) {
      ZYL_FUZZ_CHECK(!"a lease the player refuses");
    }
  }
  // Whatever it answers goes out as one control line.
  ZYL_FUZZ_CHECK(!Wire::encode(answer, 2'097'152).empty());
}

}  // namespace

ZYL_FUZZ_TARGET(desktop_broker) {
  zyl::fuzz::FuzzInput in(input);
  const std::uint8_t choice = in.u8();
  const bool internet = (choice & 1) != 0;
  const bool consent = (choice & 2) != 0;
  const int inputs = (choice >> 2) & 7;
  Broker broker((choice & 0x20) != 0);
  const DesktopHostPeer peer = peerOf(internet);
  Conversation conversation;
  for (std::size_t sent = 0; sent < kDocuments && !in.empty(); ++sent) {
    auto request = zyl::fuzz::jsonDocument(in.chunk());
    broker.now += static_cast<std::uint64_t>(in.u16()) * 1'000'000;  // up to a minute between documents
    if (!request) continue;
    conversation.fillIn(*request);
    const Json answer = broker.service->handle(*request, peer, consent, inputs);
    checkAnswer(answer, peer);
    conversation.remember(answer);
    broker.settleStarts();
    ZYL_FUZZ_CHECK(broker.service->snapshots(false).size() <= DesktopHostService::kEntryLimit);
  }
}
