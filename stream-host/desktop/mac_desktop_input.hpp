#pragma once
// The input state of one approved desktop lease: which binding of an input
// channel owns it, whether injection is enabled, the owner epoch every input
// batch must quote, a liveness stamp, the log of control actions and the
// receipts of input batches. It answers every frame the owner sends on its
// channel with a reply object; injection itself goes through the four
// closures it is made with.
//
// Ownership reset (every way out of capture, and every new binding): input
// disabled, epoch + 1, neutral() — so held keys and buttons are released
// and epochs never repeat within one lease.
//
// No lock of its own: every call runs under the desktop host service's
// lock, and the closures run inside those calls on the caller's thread.
//
// Thrown: MacDesktopInputError channel_busy (bind) and channel_closed (a
// frame on a closed object or from another binding), and the failure of
// reading "op". Every other failure of a frame becomes a "rejected" reply
// with its word; a rejected batch resets ownership, a rejected control
// frame changes nothing.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/json.hpp"
#include "stream-host/desktop/extension_wire.hpp"

namespace zyl::host {

class MacDesktopInputError : public std::exception {
 public:
  enum class Case { scope_denied, stale_source, stale_owner, channel_busy, channel_closed, secure_desktop_blocked };

  explicit MacDesktopInputError(Case kind) : kind_(kind) {}
  Case kind() const { return kind_; }
  // The word the player is sent: the case's name.
  const char* what() const noexcept override;

  friend bool operator==(const MacDesktopInputError& a, const MacDesktopInputError& b) { return a.kind_ == b.kind_; }

 private:
  Case kind_;
};

class MacDesktopInput {
 public:
  // Injects one event; false or a throw means it was not injected.
  using Apply = std::function<bool(const platform::Json& event)>;
  // Uptime.
  using Clock = std::function<std::chrono::nanoseconds()>;
  // Brackets one input batch: true before it first asks `permitted`, false
  // once it ends, refused or not. Lets the injector read the console and
  // the display once per batch instead of once per event.
  using Batch = std::function<void(bool open)>;

  struct Receipt {
    std::uint64_t epoch = 0;     // the owner epoch the batch quoted
    std::uint64_t sequence = 0;  // the batch's frame sequence
    bool applied = false;        // every event was injected
  };

  static constexpr std::size_t kLogLimit = 1024;                        // actions and receipts each
  static constexpr std::size_t kBatchLimit = 32;                        // events per batch
  static constexpr std::chrono::nanoseconds kIdleLimit{2'000'000'000};  // silence that still keeps input

  // `mask`: the input devices granted to the lease; `source`: the lease's
  // display-geometry generation. `neutral` releases everything held,
  // `permitted` says whether injection is allowed now, `output` drains
  // pending game-controller output packets as hex texts; `batch` may be
  // empty.
  MacDesktopInput(int mask, std::string source, Apply apply, std::function<void()> neutral,
                  std::function<bool()> permitted, std::function<std::vector<std::string>()> output,
                  Clock clock = defaultClock(), Batch batch = {});

  // Closes: whatever the lease still holds is released.
  ~MacDesktopInput();
  MacDesktopInput(const MacDesktopInput&) = delete;
  MacDesktopInput& operator=(const MacDesktopInput&) = delete;

  static Clock defaultClock();

  // Makes `channel` (a ticket's channel) the owner and returns the state
  // reply without feedback. channel_busy when closed or already owned.
  platform::Json bind(const std::string& channel);
  // Interprets one frame of the owner's channel `ticket`: `header` is its
  // extension header (kind 1 control, 3 input; its sequence). Returns the
  // reply object.
  platform::Json handle(const platform::Json& object, const ExtensionWire::Header& header, std::string_view ticket);
  // The channel ended; clears the binding when it is the owner.
  void disconnect(std::string_view channel);
  // The lease ended; everything is refused from now on.
  void close();
  // Liveness: resets ownership when input is enabled but no longer
  // permitted, or after more than 2 s without a bind or frame.
  void tick();

 private:
  void resetOwnership();
  std::string ownerEpoch() const;
  platform::Json state(bool feedback);
  platform::Json dispatch(const std::string& op, const platform::Json& object, const ExtensionWire::Header& header);
  platform::Json action(const std::string& op, const platform::Json& object);
  platform::Json actionStatus(const platform::Json& object) const;
  platform::Json inputStatus(const platform::Json& object) const;
  platform::Json input(const platform::Json& object, const ExtensionWire::Header& header);
  bool applied(const platform::Json& events);

  const int mask_;
  const std::string source_;
  const Apply apply_;
  const std::function<void()> neutral_;
  const std::function<bool()> permitted_;
  const std::function<std::vector<std::string>()> output_;
  const Clock now_;
  const Batch batch_;

  std::optional<std::string> channel_;  // the owner binding
  std::uint64_t epoch_ = 1;
  bool enabled_ = false;
  bool paused_ = false;
  bool closed_ = false;
  std::chrono::nanoseconds seen_;                             // the last bind or frame
  std::deque<Receipt> receipts_;                              // oldest first
  std::vector<std::pair<std::string, std::string>> actions_;  // (id, operation), never removed
};

}  // namespace zyl::host
