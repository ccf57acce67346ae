/*
 * Bounds how many connections may be held before they have got through, per address group and in
 * total. A newcomer is not refused: when its limit is reached, admit takes a place back from an
 * existing connection. The Place it returns reports progress on the connection, and a timer takes
 * back places that pass their deadline. entries_ is shared by all of this under mutex_, while the
 * functions that close connections are collected under the lock and run after it.
 */
#include "stream-core/security/admission_policy.hpp"

#include <poll.h>

#include <algorithm>
#include <utility>

#include <asio/bind_executor.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/post.hpp>

#include "platform/clock.hpp"
#include "platform/log.hpp"
#include "stream-core/protocol/address_neighbourhood.hpp"

namespace zyl::core {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kLogCategory = "admission";
// A flood of connections that never get through makes one line this often.
constexpr ZYLAdmissionPolicy::Duration kLogInterval = 10s;

// Polls with a zero time-out and reads nothing, so it neither blocks while the lock is held nor
// takes bytes from the connection's real reader.
bool bytesWaiting(int socket) {
  pollfd waiting{socket, POLLIN, 0};
  return ::poll(&waiting, 1, 0) == 1 && (waiting.revents & POLLIN) != 0;
}

// What the per-address limit counts for a connection from `address`.
std::string groupOf(const std::string& address, bool reserved) {
  // The prefix keeps a reserved address out of its neighbourhood's group, so others nearby cannot
  // use up its places.
  if (reserved) return "reserved " + address;
  const auto neighbourhood = neighbourhoodOf(std::string_view(address));
  return neighbourhood ? neighbourhood->text() : address;
}

}  // namespace

// A limit of 0 becomes 1, since admit gives every newcomer a place. The policy must live in a
// shared_ptr because admit and arm call shared_from_this.
std::shared_ptr<ZYLAdmissionPolicy> ZYLAdmissionPolicy::create(std::string name, Limits limits, Reserved reserved) {
  limits.places = std::max<std::size_t>(limits.places, 1);
  limits.placesPerAddress = std::max<std::size_t>(limits.placesPerAddress, 1);
  return std::make_shared<ZYLAdmissionPolicy>(Passkey{}, std::move(name), limits, std::move(reserved));
}

ZYLAdmissionPolicy::ZYLAdmissionPolicy(Passkey, std::string name, Limits limits, Reserved reserved)
    : name_(std::move(name)),
      limits_(limits),
      reserved_(std::move(reserved)),
      strand_(platform::newStrand()),
      timer_(strand_) {}

ZYLAdmissionPolicy::~ZYLAdmissionPolicy() = default;

std::shared_ptr<ZYLAdmissionPolicy::Place> ZYLAdmissionPolicy::admit(const std::string& address) {
  // Asked before the lock: the owner's answer may take locks of its own.
  const bool reserved = reserved_ && reserved_(address);
  const std::string group = groupOf(address, reserved);
  Closers closers;
  // Declared outside the locked block because the destructor of Place takes mutex_; an exception
  // inside the block then unlocks before the place is destroyed.
  std::shared_ptr<Place> place;
  Duration deadline{};
  {
    std::lock_guard lock(mutex_);
    const auto now = platform::monotonicNow();
    const auto sameGroup = [&](const Entry& entry) { return entry.group == group; };
    const auto shared = [](const Entry& entry) { return !entry.reserved; };
    const auto count = [&](const auto& matching) {
      return static_cast<std::size_t>(
          std::count_if(entries_.begin(), entries_.end(), [&](const auto& item) { return matching(item.second); }));
    };
    std::optional<std::uint64_t> yielding;
    // A full group pays with one of its own, so it cannot push out others by connecting again.
    // Only otherwise does the total matter, and reserved connections neither count towards it nor
    // give way for it. One place is enough, as each call adds one: 4 of 4 held becomes 3, then 4
    // again.
    if (count(sameGroup) >= limits_.placesPerAddress)
      yielding = givingWay(sameGroup, now);
    else if (!reserved && count(shared) >= limits_.places)
      yielding = givingWay(shared, now);
    if (yielding) takeBack(entries_.find(*yielding), closers);
    // Ids only rise, which is what makes the map run from oldest to newest.
    const auto id = nextId_++;
    place = std::make_shared<Place>(shared_from_this(), id);
    Entry entry;
    // A plain pointer, valid as long as the entry exists: the destructor of Place removes the
    // entry first.
    entry.place = place.get();
    entry.group = group;
    entry.reserved = reserved;
    entry.admitted = now;
    entries_.emplace(id, std::move(entry));
    // The entry just added guarantees that there is a deadline.
    deadline = *nextDeadline();
  }
  // Runs unlocked, because a closer may let go of a Place, whose destructor takes mutex_.
  closed(std::move(closers));
  arm(deadline);
  return place;
}

// Called with mutex_ held. A first pass counts places per group and notes who has spoken
// meanwhile, a second picks the highest rank; no eligible entry gives no id.
std::optional<std::uint64_t> ZYLAdmissionPolicy::givingWay(const std::function<bool(const Entry&)>& eligible,
                                                          Duration now) {
  // The keys point into the groups stored in entries_, which stay put because nothing is removed
  // here.
  std::map<std::string_view, std::size_t> heldBy;
  for (auto& [id, entry] : entries_) {
    if (!eligible(entry)) continue;
    ++heldBy[entry.group];
    // Without this look at the socket, a connection whose bytes have arrived but are not yet
    // handled would be ranked as silent.
    if (!entry.received && entry.socket >= 0 && bytesWaiting(entry.socket)) entry.received = now;
  }
  // Silent first, then those in their handshake, those in its first second
  // last; within each the neighbourhood holding most, then the oldest
  // (entries_ runs oldest first, so the first of equals stays chosen).
  const auto standing = [&](const Entry& entry) {
    if (!entry.received) return 2;
    return now - *entry.received >= kHandshakeGrace ? 1 : 0;
  };
  std::optional<std::uint64_t> chosen;
  std::pair<int, std::size_t> chosenRank{};
  for (const auto& [id, entry] : entries_) {
    if (!eligible(entry)) continue;
    // The standing is compared before the count: a silent connection from a group holding 1 ranks
    // (2, 1) and goes before (1, 5).
    const std::pair<int, std::size_t> rank{standing(entry), heldBy[entry.group]};
    if (!chosen || rank > chosenRank) {
      chosen = id;
      chosenRank = rank;
    }
  }
  return chosen;
}

std::size_t ZYLAdmissionPolicy::held() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

std::size_t ZYLAdmissionPolicy::heldFrom(const std::string& address) const {
  const bool reserved = reserved_ && reserved_(address);
  const std::string group = groupOf(address, reserved);
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(
      std::count_if(entries_.begin(), entries_.end(), [&](const auto& item) { return item.second.group == group; }));
}

// The caller holds mutex_ and must pass the closers to closed after unlocking. If no closer is set
// yet, closeWith finds takenBack_ later and closes at once.
void ZYLAdmissionPolicy::takeBack(std::map<std::uint64_t, Entry>::iterator entry, Closers& closers) {
  entry->second.place->takenBack_ = true;
  if (entry->second.close) closers.push_back(std::move(entry->second.close));
  entries_.erase(entry);
  ++closedSinceLog_;
}

// Called with mutex_ held. With limits of 5 s for the first byte and 30 s for the request, a
// connection admitted at 100 s is due at 105 s while silent and at 130 s once it has spoken.
std::optional<ZYLAdmissionPolicy::Duration> ZYLAdmissionPolicy::nextDeadline() const {
  std::optional<Duration> next;
  for (const auto& [id, entry] : entries_) {
    Duration due = entry.admitted + limits_.request;
    if (!entry.received) due = std::min(due, entry.admitted + limits_.firstByte);
    if (!next || due < *next) next = due;
  }
  return next;
}

void ZYLAdmissionPolicy::arm(Duration deadline) {
  {
    std::lock_guard lock(mutex_);
    // An earlier expiry is already coming, and expire arms the timer again for whatever is left by
    // then.
    if (armedFor_ && *armedFor_ <= deadline) return;
    armedFor_ = deadline;
  }
  // Whatever order these run in, the timer ends up waiting for the
  // earliest deadline asked for.
  asio::post(strand_, [self = shared_from_this()] {
    std::optional<Duration> due;
    {
      std::lock_guard lock(self->mutex_);
      due = self->armedFor_;
    }
    if (!due) return;
    // Setting a new time cancels the wait in progress, whose handler then runs with an error.
    self->timer_.expires_at(platform::MonotonicClock::time_point(*due));
    self->timer_.async_wait(
        asio::bind_executor(self->strand_, [weak = std::weak_ptr(self), due = *due](const std::error_code& error) {
          if (error) return;  // replaced by an earlier deadline
          const auto policy = weak.lock();
          if (!policy) return;
          {
            std::lock_guard lock(policy->mutex_);
            // A wait may have finished just before an earlier deadline replaced it; the wait for
            // that deadline then does the work.
            if (policy->armedFor_ != due) return;
            // Cleared before expire, or arm would take the past deadline for one still to come and
            // set no timer.
            policy->armedFor_.reset();
          }
          policy->expire();
        }));
  });
}

void ZYLAdmissionPolicy::expire() {
  const auto now = platform::monotonicNow();
  Closers closers;
  std::optional<Duration> next;
  std::string logLine;
  {
    std::lock_guard lock(mutex_);
    for (auto entry = entries_.begin(); entry != entries_.end();) {
      const Entry& held = entry->second;
      const bool overdue =
          now >= held.admitted + limits_.request || (!held.received && now >= held.admitted + limits_.firstByte);
      // Steps on before the removal, which makes only the removed entry's iterator invalid.
      auto current = entry++;
      if (overdue) takeBack(current, closers);
    }
    next = nextDeadline();
    // A zero lastLog_ means no line was written yet. Within 10 seconds of the last line the count
    // is kept and goes into a later one.
    if (closedSinceLog_ > 0 && (lastLog_ == Duration{} || now - lastLog_ >= kLogInterval)) {
      logLine = name_ + ": closed " + std::to_string(closedSinceLog_) +
                " connections that did not get through in time or gave way to newer ones";
      closedSinceLog_ = 0;
      lastLog_ = now;
    }
  }
  if (!logLine.empty()) platform::log::notice(kLogCategory, logLine);
  closed(std::move(closers));
  // With no entries left the timer stays unset until the next admit.
  if (next) arm(*next);
}

void ZYLAdmissionPolicy::closed(Closers closers) {
  for (auto& close : closers) close();
}

// Erasing by id does nothing if the place was taken back or the connection got through before.
ZYLAdmissionPolicy::Place::~Place() {
  std::lock_guard lock(policy_->mutex_);
  policy_->entries_.erase(id_);
}

// Stores the closer while the place is held. If it was already taken back, the closer runs here,
// on the caller's thread and without the lock; after through it is dropped and never runs.
void ZYLAdmissionPolicy::Place::closeWith(std::function<void()> close) {
  {
    std::lock_guard lock(policy_->mutex_);
    if (!takenBack_) {
      if (const auto entry = policy_->entries_.find(id_); entry != policy_->entries_.end())
        entry->second.close = std::move(close);
      return;
    }
  }
  close();
}

// The first call ends the first-byte deadline and starts the handshake grace; later ones change
// nothing.
void ZYLAdmissionPolicy::Place::received() {
  std::lock_guard lock(policy_->mutex_);
  if (const auto entry = policy_->entries_.find(id_); entry != policy_->entries_.end() && !entry->second.received) {
    entry->second.received = platform::monotonicNow();
    // givingWay must not poll this number any longer, as the descriptor may be passed on or closed
    // from now on.
    entry->second.socket = -1;
  }
}

// Ends the counting and both deadlines, and discards the closer, so the policy can no longer close
// this connection.
void ZYLAdmissionPolicy::Place::through() {
  std::lock_guard lock(policy_->mutex_);
  policy_->entries_.erase(id_);
}

// Keeps the number without owning it, so the socket has to stay open while the entry is silent.
// Bytes already waiting count as received at once.
void ZYLAdmissionPolicy::Place::watch(int socket) {
  std::lock_guard lock(policy_->mutex_);
  const auto entry = policy_->entries_.find(id_);
  if (entry == policy_->entries_.end() || entry->second.received) return;
  if (bytesWaiting(socket))
    entry->second.received = platform::monotonicNow();
  else
    entry->second.socket = socket;
}

bool ZYLAdmissionPolicy::Place::takenBack() const {
  std::lock_guard lock(policy_->mutex_);
  return takenBack_;
}

// Hands the socket to `ready` once it is readable, or closes it if the place is taken back first.
// `ready` is not given the place, so the caller must keep its own share for the connection to stay
// counted.
void awaitFirstByte(std::shared_ptr<ZYLAdmissionPolicy::Place> place, platform::UniqueFd socket,
                    std::function<void(platform::UniqueFd socket)> ready) {
  place->watch(socket.get());
  // The descriptor owns the socket while it waits and lets go of it once
  // the peer has spoken.
  auto strand = platform::newStrand();
  auto waiting = std::make_shared<asio::posix::stream_descriptor>(strand, socket.release());
  place->closeWith([strand, waiting] {
    // Posted to the strand so that closing never overlaps the handler below; the close ends its
    // wait with an error.
    asio::post(strand, [waiting] {
      std::error_code ignored;
      waiting->close(ignored);
    });
  });
  asio::post(strand, [strand, waiting, place = std::move(place), ready = std::move(ready)]() mutable {
    waiting->async_wait(asio::posix::stream_descriptor::wait_read,
                        asio::bind_executor(strand, [waiting, place = std::move(place), ready = std::move(ready)](
                                                        const std::error_code& error) mutable {
                          // The wait may have succeeded just before the place was taken back, so
                          // success alone is not enough to go on.
                          if (error || !waiting->is_open() || place->takenBack()) return;
                          place->received();
                          // release gives up the descriptor without closing it, and `taken` owns
                          // it from here.
                          platform::UniqueFd taken(waiting->release());
                          ready(std::move(taken));
                        }));
  });
}

}  // namespace zyl::core
