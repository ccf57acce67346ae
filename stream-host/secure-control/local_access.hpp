#pragma once
// The handler of local access envelopes for one local store: the JSON
// requests a device on the local network sends over mutual TLS to pair, to
// ask for a first stream or a stream, to cancel, commit or query such a
// request, to revoke a pairing, or to carry a desktop-session message. The
// host answers players with it over its host store; a player answers a host
// with it over its player store. "This side" is the store's role; the peer
// is the device at the other end, known by its certificate's key.
//
// Requests that need the user keep an entry in a table (ZYLLocalPending)
// until the user decides (decide) or the peer follows up; entries expire
// 120 s after they arrive and leave the table 240 s after. A peer (its key)
// has one request in the table at most, whatever its state: its next one
// replaces it, and only the identifier and last state of a replaced one
// are remembered, a few per key, so that a late copy of it is answered
// with that state rather than taken anew. One address holds a share of the
// table; when the share or the table is full, the oldest finished entry
// (of that address, or of the address holding most) makes room. A request
// that still finds no room, or that would be a ninth waiting for the user,
// is answered "pairing_busy".
//
// Every method may be called from any thread. "inspect", "revokePairing"
// and "desktop" run without the handler's lock (the desktop callback too);
// everything else holds the recursive lock for its whole run, hooks
// included, so a hook may call back into the handler on the same thread.
// Failures are smart::ZYLSmartError with the words of the local access
// protocol; those of the store, the record, the input flags and the
// canonical check pass through unchanged. A failure leaves the table as it
// was before the failing step, apart from what expiry changed.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json.hpp"
#include "stream-host/secure-control/local_pending.hpp"
#include "stream-host/secure-control/local_record.hpp"
#include "stream-host/secure-control/local_store.hpp"

namespace zyl::host {

class ZYLLocalAccess {
 public:
  // Seconds on a monotonic clock.
  using Clock = std::function<double()>;

  // What the owner plugs in. The host sets all five; a player sets
  // `available` (7) and `changed`.
  struct Hooks {
    // Input devices this side can offer now; unset: none. Asked under the
    // lock, which a quit takes too: it answers at once, without asking anyone.
    std::function<int()> available = {};
    std::function<void()> changed = {};   // the request table changed
    std::function<std::string()> firstSource = {};  // a host's current desktop source generation
    // A first stream carrying a source generation was accepted.
    std::function<void(const ZYLLocalPending&, const ZYLLocalRecord&)> allowFirst = {};
    std::function<void(const std::string& requestId)> cancelFirst = {};  // a first stream was cancelled
  };

  // The reply to a "desktop" envelope: its payload, and the inputs granted
  // when they differ from those asked for.
  struct DesktopAnswer {
    platform::Json payload;
    std::optional<int> inputs;
  };
  // Handles one "desktop" payload for the peer's trust record, its stream
  // intent and the inputs it asks for; may throw.
  using DesktopHandler =
      std::function<DesktopAnswer(const platform::Json& payload, const ZYLLocalRecord& record,
                                  const std::string& streamIntent, int inputs)>;

  // Envelopes over this size are refused, whatever the command.
  static constexpr std::size_t kEnvelopeLimit = 1'056'768;
  static constexpr std::size_t kTableLimit = 512;
  // What one address may hold of the table: a device makes one request at
  // a time, so this only bounds one that mints key after key.
  static constexpr std::size_t kAddressShare = 64;
  // Waiting requests, one per peer (key and address) at most; cancellation
  // marks likewise.
  static constexpr std::size_t kPendingLimit = 8;
  // Identifiers of replaced requests remembered per key, and in all.
  static constexpr std::size_t kRememberedPerKey = 16;
  static constexpr std::size_t kRememberedLimit = 512;
  // The state of the reply to a request the table has no room for.
  static constexpr std::string_view kBusy = "pairing_busy";
  static constexpr double kDecisionSeconds = 120;

  explicit ZYLLocalAccess(std::shared_ptr<ZYLLocalStore> store, Clock now = defaultClock());
  ZYLLocalAccess(const ZYLLocalAccess&) = delete;
  ZYLLocalAccess& operator=(const ZYLLocalAccess&) = delete;

  // Install once, before requests arrive.
  void install(Hooks hooks);
  // The store whose records it answers from.
  const std::shared_ptr<ZYLLocalStore>& store() const { return store_; }

  // Answers one envelope from the peer with key fingerprint `key` at
  // `address`, and returns the reply envelope. `desktop` handles "desktop"
  // commands (a player passes none).
  platform::Json handle(const platform::Json& envelope, std::string_view key, std::string_view address,
                        const DesktopHandler& desktop = {});

  // The ten keys of an outgoing envelope; the sender adds the command's own.
  static platform::Json envelope(std::string_view command, std::string_view request, std::string_view nonce,
                                 std::string_view initiator, std::string_view role, std::string_view target,
                                 std::string_view key);

  // Requests waiting for the user, by deadline and then by identifier.
  std::vector<ZYLLocalPending> pending();
  // Committed streams not handed out yet, each handed out once.
  std::vector<ZYLLocalPending> committed();
  // The user's decision on a pending request, granting `inputs`. Checks
  // everything before writing anything.
  void decide(std::string_view requestId, bool accept, int inputs);
  // Stops (false) or resumes taking requests. Stopping cancels every pending
  // request and every accepted or committed stream not yet delivered.
  void acceptRequests(bool accepting);

 private:
  static Clock defaultClock();

  platform::Json checked(const platform::Json& envelope) const;
  platform::Json reply(const platform::Json& envelope, std::string_view key, std::string_view state,
                       const std::optional<ZYLLocalRecord>& record = std::nullopt,
                       std::optional<int> consent = std::nullopt) const;
  ZYLLocalRecord authorize(const platform::Json& envelope, std::string_view key);
  platform::Json revoke(const platform::Json& envelope, std::string_view key);
  platform::Json desktop(const platform::Json& envelope, std::string_view key, const DesktopHandler& handler);

  // Expect lock_ to be held.
  platform::Json request(const platform::Json& envelope, std::string_view key, std::string_view address);
  platform::Json repeated(const platform::Json& envelope, std::string_view key);
  // The state a replaced request of `key` ended in; fails with
  // "request_conflict" for an identifier another key's request had.
  std::optional<std::string> remembered(std::string_view requestId, std::string_view key) const;
  // Takes a peer's older entries out of the table, remembering them.
  void replace(const std::vector<std::string>& older);
  // Whether the table has room for one more entry from `address` once
  // `leaving` are gone, counting the finished entries that could make it;
  // with `make`, takes those out.
  bool room(std::string_view address, const std::vector<std::string>& leaving, bool make);
  platform::Json cancellationMark(const platform::Json& envelope, std::string_view key, std::string_view address);
  platform::Json followUp(const platform::Json& envelope, std::string_view key);
  // The reply for a stored entry, turning an accepted one whose record went
  // away into "revoked".
  platform::Json replyForEntry(const platform::Json& envelope, std::string_view key, ZYLLocalPending& entry);
  void expire();
  int available() const;
  void changed() const;

  const std::shared_ptr<ZYLLocalStore> store_;
  const Clock now_;
  std::recursive_mutex lock_;
  std::map<std::string, ZYLLocalPending> requests_;  // by request identifier
  struct Remembered {
    std::string key;
    std::string requestId;
    std::string state;
    double deadline = 0;  // of the request it was
  };
  std::deque<Remembered> remembered_;  // oldest first
  Hooks hooks_;
  bool accepting_ = true;
};

}  // namespace zyl::host
