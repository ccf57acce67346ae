#include "smart-bridge/broker/issued_stream_intents.hpp"

#include "smart-bridge/contract/internet_error.hpp"

namespace zyl::internet {

using platform::Json;

void IssuedStreamIntents::remember(const StreamIntent& intent) {
  if (!intent.pending() || intent.state != "pending") throw Error(false);
  const std::lock_guard lock(mutex_);
  if (issued_.size() >= kLimit && issued_.count(intent.id) == 0) throw Error(false);
  issued_.insert_or_assign(intent.id, intent);
}

void IssuedStreamIntents::erase(const std::string& id) {
  const std::lock_guard lock(mutex_);
  issued_.erase(id);
}

std::optional<StreamIntent> IssuedStreamIntents::for_access(const std::string& access_id, const Json& intents) const {
  const std::lock_guard lock(mutex_);
  if (!intents.is_array() || intents.size() > kObservedLimit) throw Error(false);
  for (const Json& entry : intents) {
    StreamIntent observed = StreamIntent::parse(entry);
    if (observed.access_id != access_id) continue;
    const auto issued = issued_.find(observed.id);
    if (issued == issued_.end()) return std::nullopt;
    if (!issued->second.same_binding(observed) || observed.state != "consumed" ||
        platform::wallNow() >= observed.expires_at)
      throw Error(false);
    return observed;
  }
  return std::nullopt;
}

std::optional<StreamIntent> IssuedStreamIntents::candidate(const std::string& native_id, const std::string& fingerprint,
                                                           const Json& source) const {
  const std::lock_guard lock(mutex_);
  for (const auto& [id, intent] : issued_) {
    if (intent.pending() && intent.player_native_id == native_id && intent.player_fingerprint == fingerprint &&
        intent.source == source)
      return intent;
  }
  return std::nullopt;
}

}  // namespace zyl::internet
