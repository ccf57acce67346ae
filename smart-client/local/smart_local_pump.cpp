// The negotiation pump of a local smart session: one long task on the
// session's pump queue, holding the session only while a cycle runs.
#include <condition_variable>
#include <mutex>

#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/local/smart_local_session.hpp"

namespace zyl::smart {

void ZYLSmartLocalSession::pump(const std::weak_ptr<ZYLSmartLocalSession>& weak, std::stop_token stop) {
  std::mutex idleLock;
  std::condition_variable_any idle;
  while (!stop.stop_requested()) {
    bool quiet = false;
    {
      const auto self = weak.lock();
      if (self == nullptr || !self->fence_->current()) return;
      try {
        quiet = self->cycle(stop);
      } catch (...) {
        // Cancelled or fenced meanwhile: the failure is the owner's doing.
        if (stop.stop_requested() || !self->fence_->current()) return;
        self->close();
        self->deliver(Json{{"event", "closed"}, {"reason", "local_rtc_exchange_failed"}});
        return;
      }
    }
    if (quiet) {
      std::unique_lock hold(idleLock);
      idle.wait_for(hold, stop, kIdlePoll, [] { return false; });
    }
  }
}

bool ZYLSmartLocalSession::cycle(const std::stop_token& stop) {
  const Json pending = call(Json{{"op", "pending"}});
  const bool busy = pending.is_boolean() && pending.get<bool>();
  if (isPlayer() && exchange_) {
    // An established, quiet session sends no requests.
    const auto session = runtime();
    if (session == nullptr || !session->established() || session->recovering() || busy) exchangeStep();
  }
  while (!stop.stop_requested()) {
    const Json item = call(Json{{"op", "take"}});
    if (!item.is_object()) return true;
    authority_();
    handleTaken(item);
  }
  return false;
}

void ZYLSmartLocalSession::exchangeStep() {
  authority_();
  const Json request = call(Json{{"op", "request"}});
  if (!request.is_object()) throw ZYLSmartError("local_rtc_exchange", false, 0);
  const Json reply = exchange_(request);
  call(Json{{"op", "accept"}, {"frame", reply}});
}

void ZYLSmartLocalSession::handleTaken(const Json& item) {
  const auto name = item.find("event");
  if (name == item.end() || *name != "binding") {
    runtime()->signal(item);
    return;
  }
  const auto transcript = item.find("transcript");
  if (transcript == item.end() || !transcript->is_object()) throw ZYLSmartError("local_rtc_binding", false, 0);
  {
    const std::lock_guard hold(lock_);
    transcript_ = *transcript;
  }
  submitBinding();
}

}  // namespace zyl::smart
