#pragma once
// The host's book of the stream intents it has issued and not yet
// forgotten, keyed by intent id. Its own lock guards every operation, and it
// is never held while a broker's lock is taken. Any thread.
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/json.hpp"
#include "smart-bridge/records/stream_intent.hpp"

namespace zyl::internet {

class IssuedStreamIntents {
 public:
  // A host issues few intents at once; each lives at most two minutes.
  static constexpr std::size_t kLimit = 8;
  // The most intents of one observation read by for_access.
  static constexpr std::size_t kObservedLimit = 100;

  // Keeps a pending intent in state "pending", replacing one of the same id
  // (even when the book is full). Error(false), nothing changed, for any
  // other intent or a ninth distinct id.
  void remember(const StreamIntent& intent);
  void erase(const std::string& id);

  // The observed intent realised by `access_id`: the first entry of
  // `intents` naming it, when this host issued it. Empty when no entry names
  // the access, or the host has forgotten that intent. Error(false) when
  // `intents` is not an array of at most kObservedLimit, when an entry
  // before the match is malformed (or its own refusal), or when the match is
  // not a consumed, unexpired intent bound like the issued one.
  std::optional<StreamIntent> for_access(const std::string& access_id, const platform::Json& intents) const;

  // The first issued intent, in id order, still pending for this player
  // device and display source.
  std::optional<StreamIntent> candidate(const std::string& native_id, const std::string& fingerprint,
                                        const platform::Json& source) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, StreamIntent> issued_;
};

}  // namespace zyl::internet
