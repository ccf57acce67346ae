// One input as a peer's frame: a request frame to a host's negotiation and
// an answer frame to a player's, each followed by takes until none is left.
// A refusal carries one of the negotiation's words and changes nothing; what
// is accepted comes out checked, once each, and never past the queue limit.
#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string_view>

#include "fuzz/fuzz_target.hpp"
#include "platform/clock.hpp"
#include "platform/json.hpp"
#include "smart-bridge/negotiation/rtc_negotiation.hpp"
#include "smart-bridge/negotiation/tests/support/negotiation_documents.hpp"

namespace {

using namespace std::chrono_literals;
using zyl::desktop::RtcNegotiation;
using zyl::platform::Json;
namespace documents = zyl::test::negotiation;

bool knownWord(std::string_view word) { return word.starts_with("LOCAL_RTC_") || word.starts_with("RTC_"); }

void run(const Json& frame, bool host) {
  zyl::platform::ScopedTestClock clock;
  RtcNegotiation negotiation(documents::configuration(host ? "host" : "player"),
                             zyl::platform::monotonicNow() + 60s, [] { return true; });
  // Two events of its own, so frames may acknowledge up to 2.
  negotiation.push(host ? documents::answer() : documents::offer());
  negotiation.push(documents::candidate(1, 7));
  const Json before = negotiation.request();
  try {
    if (host)
      negotiation.exchange(documents::kPlayerKey, frame);
    else
      negotiation.accept(frame);
  } catch (const std::invalid_argument& refusal) {
    ZYL_FUZZ_CHECK(knownWord(refusal.what()));
    ZYL_FUZZ_CHECK(negotiation.request() == before);
    ZYL_FUZZ_CHECK(negotiation.take().is_null());
    return;
  }
  const Json after = negotiation.request();
  std::size_t taken = 0;
  for (Json event = negotiation.take(); !event.is_null(); event = negotiation.take()) {
    const Json& kind = event.at("event");
    ZYL_FUZZ_CHECK(kind == "description" || kind == "candidate" || (kind == "binding" && !host));
    ++taken;
  }
  ZYL_FUZZ_CHECK(after.at("acknowledged") == taken);
  ZYL_FUZZ_CHECK(taken <= 256 - after.at("messages").size());
}

}  // namespace

ZYL_FUZZ_TARGET(rtc_negotiation) {
  Json frame;
  try {
    frame = zyl::platform::parseJson(std::string_view(reinterpret_cast<const char*>(input.data()), input.size()));
  } catch (const zyl::platform::JsonError&) {
    return;
  }
  run(frame, true);
  run(frame, false);
}
