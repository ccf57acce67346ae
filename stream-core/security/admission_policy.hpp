#pragma once
// Who may hold a place at a listener before proving anything. Every server
// that a stranger can reach runs each accepted connection through one
// policy, from its accept until it has authenticated or sent its first
// complete request ("through"):
// - places: connections not yet through, all addresses together, and at
//   most `placesPerAddress` of them from one neighbourhood (an IPv4 /24, an
//   IPv6 /64: addresses one machine can take for itself count as one);
// - who gives way: a connection over either limit takes the place of one
//   not yet through, of its own neighbourhood when that one is full, else
//   of any: first one that has sent no byte (a peer's ClientHello comes one
//   round trip after its accept, so a silent connection is a stranger's),
//   then one in its handshake, and one in its handshake's first second
//   (since its first byte) only when every place is held by such; within
//   each the neighbourhood holding the most places gives way first, then
//   the oldest. The newcomer always gets its place: refusing it instead
//   would let a few one-byte connections a second keep everybody out;
// - firstByte: the peer's first byte must arrive within this of the accept;
// - request: one deadline from the accept to being through, whatever steps
//   lie between (handshake, request line, head, body);
// - an address the owner expects (`Reserved`) keeps places of its own that
//   no other address can take.
// A place taken back closes its connection through the closer the server
// gave it; a place is free again the moment it is taken back, goes through
// or is released, so nothing a peer does before it authenticates holds a
// place past its deadline.
//
// Shared; every method may be called from any thread. Closers run outside
// the policy's lock, on the thread that admitted a newer connection or on
// the policy's timer strand of the I/O runtime: they must not block.
// Deadlines run on the platform's monotonic clock (a test clock moves them).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/io_runtime.hpp"
#include "platform/unique_fd.hpp"

namespace zyl::core {

class ZYLAdmissionPolicy : public std::enable_shared_from_this<ZYLAdmissionPolicy> {
  struct Passkey {};

 public:
  using Duration = std::chrono::nanoseconds;

  struct Limits {
    std::size_t places = 0;
    std::size_t placesPerAddress = 0;
    Duration firstByte{};
    Duration request{};
  };
  // Whether connections from an address get places of their own.
  using Reserved = std::function<bool(const std::string& address)>;

  class Place;

  // `name` labels the policy's log lines. Limits of zero places are raised
  // to one.
  static std::shared_ptr<ZYLAdmissionPolicy> create(std::string name, Limits limits, Reserved reserved = {});
  ZYLAdmissionPolicy(Passkey, std::string name, Limits limits, Reserved reserved);
  ~ZYLAdmissionPolicy();
  ZYLAdmissionPolicy(const ZYLAdmissionPolicy&) = delete;
  ZYLAdmissionPolicy& operator=(const ZYLAdmissionPolicy&) = delete;

  // How long a connection that has begun its handshake keeps its place
  // whatever arrives: a peer's handshake and request take a few round trips.
  static constexpr Duration kHandshakeGrace = std::chrono::seconds(1);

  // A place for a connection just accepted from `address` (numeric text;
  // all connections without one share ""). Always granted: when the
  // limits are reached, the place that must give way is taken back first,
  // its closer run before this returns.
  std::shared_ptr<Place> admit(const std::string& address);

  const Limits& limits() const { return limits_; }
  // Places held now, all and from the neighbourhood of `address`.
  std::size_t held() const;
  std::size_t heldFrom(const std::string& address) const;

 private:
  friend class Place;
  struct Entry {
    Place* place = nullptr;
    // What the per-address limit counts: the neighbourhood, or for a
    // reserved address the address itself.
    std::string group;
    bool reserved = false;
    std::optional<Duration> received;  // when the first byte came
    int socket = -1;                   // watched until the first byte
    Duration admitted{};
    std::function<void()> close;
  };
  using Closers = std::vector<std::function<void()>>;

  // Under mutex_.
  void takeBack(std::map<std::uint64_t, Entry>::iterator entry, Closers& closers);
  // The entry that gives way to a newcomer among those `eligible`, if any.
  std::optional<std::uint64_t> givingWay(const std::function<bool(const Entry&)>& eligible, Duration now);
  std::optional<Duration> nextDeadline() const;
  void arm(Duration deadline);
  void expire();
  void closed(Closers closers);

  const std::string name_;
  const Limits limits_;
  const Reserved reserved_;
  platform::Strand strand_;
  platform::MonotonicTimer timer_;  // strand only

  mutable std::mutex mutex_;
  std::map<std::uint64_t, Entry> entries_;  // by admission, oldest first
  std::uint64_t nextId_ = 0;
  std::optional<Duration> armedFor_;  // the timer's deadline while it waits
  Duration lastLog_{};
  std::size_t closedSinceLog_ = 0;
};

class ZYLAdmissionPolicy::Place {
 public:
  Place(std::shared_ptr<ZYLAdmissionPolicy> policy, std::uint64_t id) : policy_(std::move(policy)), id_(id) {}
  // Gives the place back, unless it went through or was taken back.
  ~Place();
  Place(const Place&) = delete;
  Place& operator=(const Place&) = delete;

  // How to close the connection should the place be taken back; replaces
  // the closer given before. Runs it at once (on this thread) when the
  // place was taken back already.
  void closeWith(std::function<void()> close);
  // The peer's first byte arrived: its deadline no longer applies.
  void received();
  // The connection's socket, looked at whenever the place would give way as
  // a silent one: a peer's ClientHello often arrives before its accept is
  // handled, or before the wait for it is told, and bytes waiting count as
  // its first byte. Call it right after admit(), while the socket is the
  // connection's; the place does not own it.
  void watch(int socket);
  // The connection authenticated or sent its first complete request: the
  // place is free for others and no deadline applies to it any more.
  void through();
  // Taken back by the policy (the connection is being closed).
  bool takenBack() const;

 private:
  friend class ZYLAdmissionPolicy;
  const std::shared_ptr<ZYLAdmissionPolicy> policy_;
  const std::uint64_t id_;
  bool takenBack_ = false;  // under the policy's lock
};

// Waits, without a thread of its own, until the peer of an accepted socket
// has sent something (or closed), then hands the socket to `ready` on a
// thread of the I/O runtime (which must not block there). Marks the
// place's first byte. When the place is taken back first, the socket is
// closed and `ready` never runs.
void awaitFirstByte(std::shared_ptr<ZYLAdmissionPolicy::Place> place, platform::UniqueFd socket,
                    std::function<void(platform::UniqueFd socket)> ready);

}  // namespace zyl::core
