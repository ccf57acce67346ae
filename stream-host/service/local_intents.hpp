#pragma once
// The host's memory of the first streams it allowed: which trusted peer may
// start a desktop session, from which display, with which input devices and
// until when. A player's later "requestSession" must match its intent
// exactly. Not locked itself: the owner guards it with one lock and calls
// nothing else while holding it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "platform/json.hpp"
#include "stream-host/desktop/desktop_display_geometry.hpp"
#include "stream-host/secure-control/local_record.hpp"

namespace zyl::host {

struct LocalStreamIntent {
  ZYLLocalRecord record;          // the peer allowed to use it, compared field by field
  DesktopDisplayGeometry source;  // the display the host user approved
  double deadline = 0;            // uptime seconds; an unbound intent expires then
  int inputs = 0;                 // the input devices granted
  std::optional<std::string> client;  // the "clientRequestId" it was bound to
};

class LocalIntentTable {
 public:
  static constexpr std::size_t kLimit = 64;
  // How long an intent outlives its deadline unless bound to a live request.
  static constexpr double kGraceSeconds = 120;

  // Drops intents neither bound to a client in `live` nor younger than their
  // deadline plus the grace, then stores `intent` unbound. Smart error
  // "request_ended" for a deadline already past, a full table or a known id.
  void add(const std::string& id, LocalStreamIntent intent, const std::set<std::string>& live);

  // Checks a desktop document of the peer `record` asking for `inputs`
  // against the intent `id`; binds a valid "requestSession" to its client.
  // Documents of other commands pass once the intent and record match.
  // Smart errors "request_ended", "scope_denied", "source_changed"; a bad
  // "clientRequestId" is the reader's DesktopWire failure.
  void validate(const std::string& id, const ZYLLocalRecord& record, const platform::Json& document, int inputs,
                const std::function<DesktopDisplayGeometry(std::uint32_t)>& geometry);

  void remove(const std::string& id) { intents_.erase(id); }
  std::size_t size() const { return intents_.size(); }
  const LocalStreamIntent* find(const std::string& id) const;

 private:
  std::map<std::string, LocalStreamIntent> intents_;
};

}  // namespace zyl::host
