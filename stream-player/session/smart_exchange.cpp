// One negotiation document of a local smart session, carried to the host
// as "localRtcExchange" over the local control connection; a host that is
// not ready yet is asked again with the same command.
#include <chrono>

#include "platform/clock.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/desktop/desktop_commands.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-player/session/desktop_session_context.hpp"
#include "stream-player/session/task_checks.hpp"

namespace zyl::player {

namespace wire = smart::DesktopWire;
using platform::Json;
using namespace std::chrono_literals;

namespace {

// A renegotiation during a running session has its own short budget.
constexpr auto kRenegotiationTime = 6s;
constexpr auto kNotReadyRetry = 200ms;

smart::ZYLSmartError exchangeRefused() { return smart::ZYLSmartError("local_rtc_exchange", false, 0); }

}  // namespace

DesktopSessions::Task<Json> DesktopSessions::exchangeSmart(Record record, Json frame) {
  return smartExchange(weak_from_this(), std::move(record), std::move(frame));
}

DesktopSessions::Task<Json> DesktopSessions::smartExchange(std::weak_ptr<DesktopSessions> weak, Record record,
                                                           Json frame) {
  Json command = wire::envelope("localRtcExchange", record->target.localID);
  command["exchange"] = std::move(frame);
  wire::command(command, record->requestedExtras, false);

  const auto runtime = record->rtc();
  const platform::Nanoseconds deadline =
      runtime && runtime->established() ? platform::monotonicNow() + kRenegotiationTime : record->deadline;
  const auto check = [target = record->target] { target.check(); };
  for (;;) {
    if (platform::monotonicNow() >= deadline) throw smart::ZYLSmartError("local_rtc_expired", false, 0);
    usable(weak, *record);
    co_await CancellationCheck{};
    co_await platform::task::offMain(check);
    Task<Json> exchange;
    {
      auto self = usable(weak, *record);
      if (!record->smartFence->current()) throw core::ZYLSecurityError::staleAuthorization();
      exchange = self->lanControl(record, command, std::nullopt);
    }
    const Json reply = co_await exchange;
    const auto status = reply.find("status");
    if (status != reply.end() && *status == "not_ready") {
      co_await platform::task::sleepFor(kNotReadyRetry);
      continue;
    }
    wire::version(reply, wire::kHostProduct);
    static const wire::KeySet members{"product", "protocolVersion", "desktopVersion", "status", "hostId", "exchange"};
    wire::keys(reply, members);
    if (wire::text(reply, "status", 128) != "ok") throw exchangeRefused();
    if (wire::text(reply, "hostId", 128) != record->target.hostID) throw exchangeRefused();
    co_return wire::dictionary(reply, "exchange");
  }
}

}  // namespace zyl::player
