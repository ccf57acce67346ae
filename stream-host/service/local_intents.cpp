/*
 * Keeps a bounded map of intents, each going from stored to bound to one client to dropped. add()
 * sweeps stale entries before it tests the limit, while validate() binds only after its last
 * check, so a refused document leaves the intent as it was. The pointer from find() goes straight
 * into the map and ends with its entry.
 */
#include "stream-host/service/local_intents.hpp"

#include <iterator>

#include "platform/clock.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/desktop/desktop_wire.hpp"

namespace zyl::host {
namespace {

[[noreturn]] void refuse(const char* code) { throw smart::ZYLSmartError(code, false, 0); }

}  // namespace

void LocalIntentTable::add(const std::string& id, LocalStreamIntent intent, const std::set<std::string>& live) {
  const double now = platform::uptimeSeconds();
  for (auto it = intents_.begin(); it != intents_.end();) {
    const auto& kept = it->second;
    const bool bound = kept.client && live.contains(*kept.client);
    // With the 120 s grace, an unbound intent with deadline 1000 goes at the first add() from
    // uptime 1120 on. erase() returns the next entry, so the loop has no step of its own.
    it = bound || kept.deadline + kGraceSeconds > now ? std::next(it) : intents_.erase(it);
  }
  // The negated comparison also refuses a deadline that is not a number.
  if (!(intent.deadline > now) || intents_.size() >= kLimit || intents_.contains(id)) refuse("request_ended");
  intent.client.reset();
  intents_.emplace(id, std::move(intent));
}

void LocalIntentTable::validate(const std::string& id, const ZYLLocalRecord& record, const platform::Json& document,
                                int inputs, const std::function<DesktopDisplayGeometry(std::uint32_t)>& geometry) {
  const auto found = intents_.find(id);
  if (found == intents_.end() || !(found->second.record == record)) refuse("request_ended");
  auto& intent = found->second;

  const auto command = document.find("command");
  if (command == document.end() || !command->is_string() || command->get<std::string>() != "requestSession") return;

  const std::string client = smart::DesktopWire::id(document, "clientRequestId");
  if (inputs != intent.inputs) refuse("scope_denied");
  // A bound intent takes the same client again even after its deadline; an unbound one must still
  // be before it.
  if (intent.client ? *intent.client != client : !(intent.deadline > platform::uptimeSeconds())) {
    refuse("source_changed");
  }
  const auto generation = document.find("sourceGeneration");
  if (generation == document.end() || !generation->is_string() ||
      generation->get<std::string>() != intent.source.generation()) {
    refuse("source_changed");
  }
  // A display that can no longer be read has changed as far as the intent goes.
  std::optional<DesktopDisplayGeometry> now;
  try {
    now = geometry(intent.source.display);
  } catch (...) {
  }
  if (!now || !(*now == intent.source)) refuse("source_changed");
  intent.client = client;
}

const LocalStreamIntent* LocalIntentTable::find(const std::string& id) const {
  const auto found = intents_.find(id);
  return found == intents_.end() ? nullptr : &found->second;
}

}  // namespace zyl::host
