/*
 * Answers the request frames of a desktop input channel and decides whether their events may be
 * injected. A channel is bound first; handle then checks the channel and its liveness, and
 * dispatch matches the frame against the operation table before a state query, a control action or
 * an input batch runs. These paths share the owner epoch: a capture raises it, and later input
 * must quote the new value. Failures inside dispatch come back as the code of a rejected reply.
 * Closing is final.
 */
#include "stream-host/desktop/mac_desktop_input.hpp"

#include <algorithm>

#include "platform/clock.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-host/desktop/desktop_masks.hpp"

namespace zyl::host {
namespace {

using platform::Json;
namespace DesktopWire = smart::DesktopWire;
using Error = MacDesktopInputError::Case;

constexpr std::size_t kTextLimit = 128;

[[noreturn]] void fail(Error kind) { throw MacDesktopInputError(kind); }
[[noreturn]] void invalid() { throw DesktopWire::Failure::invalid(); }

// Open for as long as one input batch runs, whichever way it ends.
class BatchScope {
 public:
  // Keeps a reference, so the closure must outlive the scope; input passes the object's own
  // member.
  explicit BatchScope(const MacDesktopInput::Batch& batch) : batch_(batch) {
    if (batch_) batch_(true);
  }
  ~BatchScope() {
    if (batch_) batch_(false);
  }
  // A copy would report the end of the same batch twice.
  BatchScope(const BatchScope&) = delete;
  BatchScope& operator=(const BatchScope&) = delete;

 private:
  const MacDesktopInput::Batch& batch_;
};

// The header kind and the exact members of each operation.
struct Operation {
  std::string_view op;
  std::uint16_t kind;
  DesktopWire::KeySet keys;
};

const Operation* operation(std::string_view op) {
  // Built on the first call and never changed, so the returned row pointers stay valid.
  static const std::vector<Operation> kOperations{
      {"state", ExtensionWire::kControlRequest, {"op"}},
      {"capture", ExtensionWire::kControlRequest, {"op", "actionId", "owner"}},
      {"release", ExtensionWire::kControlRequest, {"op", "actionId"}},
      {"pause", ExtensionWire::kControlRequest, {"op", "actionId"}},
      {"resume", ExtensionWire::kControlRequest, {"op", "actionId"}},
      {"actionStatus", ExtensionWire::kControlRequest, {"op", "actionId"}},
      {"inputStatus", ExtensionWire::kControlRequest, {"op", "ownerEpoch", "inputSequence"}},
      {"input", ExtensionWire::kInputRequest, {"op", "sourceGeneration", "ownerEpoch", "events"}},
  };
  const auto found = std::find_if(kOperations.begin(), kOperations.end(), [&](const auto& o) { return o.op == op; });
  return found == kOperations.end() ? nullptr : &*found;
}

}  // namespace

const char* MacDesktopInputError::what() const noexcept {
  switch (kind_) {
    case Case::scope_denied:
      return "scope_denied";
    case Case::stale_source:
      return "stale_source";
    case Case::stale_owner:
      return "stale_owner";
    case Case::channel_busy:
      return "channel_busy";
    case Case::channel_closed:
      return "channel_closed";
    case Case::secure_desktop_blocked:
      return "secure_desktop_blocked";
  }
  // The same word handle uses for exceptions of other types.
  return "invalid_request";
}

MacDesktopInput::Clock MacDesktopInput::defaultClock() {
  return [] { return platform::monotonicNow(); };
}

// Members initialise in declaration order and seen_ calls now_, so the clock must stay declared
// before seen_ in the class.
MacDesktopInput::MacDesktopInput(int mask, std::string source, Apply apply, std::function<void()> neutral,
                                 std::function<bool()> permitted, std::function<std::vector<std::string>()> output,
                                 Clock clock, Batch batch)
    : mask_(mask),
      source_(std::move(source)),
      apply_(std::move(apply)),
      neutral_(std::move(neutral)),
      permitted_(std::move(permitted)),
      output_(std::move(output)),
      now_(std::move(clock)),
      batch_(std::move(batch)),
      seen_(now_()) {}

MacDesktopInput::~MacDesktopInput() {
  // neutral_ may throw, and an exception leaving a destructor would end the process.
  try {
    close();
  } catch (...) {
    // Nothing more can be released from here.
  }
}

// Input is off and the epoch raised before neutral_ runs, so even if it throws, batches quoting
// the old epoch are refused.
void MacDesktopInput::resetOwnership() {
  enabled_ = false;
  ++epoch_;
  neutral_();
}

std::string MacDesktopInput::ownerEpoch() const { return std::to_string(epoch_); }

Json MacDesktopInput::state(bool feedback) {
  const bool ok = permitted_();
  // Done before the reply is built, so that it carries the raised epoch and shows input as
  // disabled.
  if (!ok && enabled_) resetOwnership();
  Json reply{{"status", "ok"}, {"ownerEpoch", ownerEpoch()}, {"sourceGeneration", source_},
             {"blocked", !ok}, {"inputEnabled", enabled_},   {"ready", true}};
  // output_ drains what it returns, so it is called only when this reply will carry the packets.
  if (feedback && enabled_ && (mask_ & DesktopInputMask::kGamepad) != 0) reply["feedback"] = output_();
  return reply;
}

Json MacDesktopInput::bind(const std::string& channel) {
  if (closed_ || channel_) fail(Error::channel_busy);
  // Epochs start at 1, so the first bind answers with 2 and a capture straight after it raises
  // that to 3, the value input must then quote. The channel is set only after the reset, so a
  // throw from neutral_ leaves the object unbound.
  resetOwnership();
  channel_ = channel;
  seen_ = now_();
  return state(false);
}

void MacDesktopInput::tick() {
  // Without this, each idle tick would raise the epoch and call neutral_ again. The channel stays
  // bound after a reset, so its owner can capture anew.
  if (!enabled_) return;
  if (permitted_() && now_() - seen_ <= kIdleLimit) return;
  resetOwnership();
}

void MacDesktopInput::disconnect(std::string_view channel) {
  // A late end of an earlier binding must not release the current owner's input.
  if (channel_ != channel) return;
  channel_.reset();
  resetOwnership();
}

void MacDesktopInput::close() {
  if (closed_) return;
  // Set before the reset, so a second close, such as the destructor's, returns at once.
  closed_ = true;
  channel_.reset();
  resetOwnership();
}

Json MacDesktopInput::handle(const Json& object, const ExtensionWire::Header& header, std::string_view ticket) {
  if (closed_ || channel_ != ticket) fail(Error::channel_closed);
  // Must run before seen_ is refreshed. After 3 s of silence it turns input off, so an input frame
  // arriving then is rejected; in the other order that frame would itself count as activity and
  // keep the capture alive.
  tick();
  seen_ = now_();
  const auto op = DesktopWire::text(object, "op", kTextLimit);
  std::string code;
  try {
    return dispatch(op, object, header);
  } catch (const MacDesktopInputError& error) {
    code = error.what();
  } catch (const std::exception&) {
    code = "invalid_request";
  }
  // Comes before the reply is built, so the rejection already quotes the new epoch.
  if (op == "input") resetOwnership();
  return Json{{"status", "rejected"}, {"ownerEpoch", ownerEpoch()}, {"code", code}};
}

Json MacDesktopInput::dispatch(const std::string& op, const Json& object, const ExtensionWire::Header& header) {
  const auto* found = operation(op);
  if (!found || header.kind != found->kind) invalid();
  DesktopWire::keys(object, found->keys);
  if (op == "state") return state(true);
  if (op == "actionStatus") return actionStatus(object);
  if (op == "inputStatus") return inputStatus(object);
  if (op == "input") return input(object, header);
  // The table lets only capture, release, pause and resume get this far.
  return action(op, object);
}

Json MacDesktopInput::action(const std::string& op, const Json& object) {
  const auto id = DesktopWire::id(object, "actionId");
  const auto done =
      std::find_if(actions_.begin(), actions_.end(), [&](const auto& entry) { return entry.first == id; });
  if (done != actions_.end()) {
    // A replay changes nothing.
    if (done->second != op) invalid();
    return Json{{"status", "completed"}, {"ownerEpoch", ownerEpoch()}};
  }
  // The log is never trimmed, so a replay is always recognised; a full log
  // ends what the channel can do.
  if (actions_.size() >= kLogLimit) fail(Error::channel_closed);
  if (op == "capture") {
    const auto owner = DesktopWire::text(object, "owner", kTextLimit);
    if (owner != "user" || paused_ || !permitted_()) fail(Error::secure_desktop_blocked);
    // The reset clears enabled_, so it has to come before the line that sets it.
    resetOwnership();
    enabled_ = true;
  } else {
    // "release" matches neither test and leaves the pause state alone.
    if (op == "pause") paused_ = true;
    if (op == "resume") paused_ = false;
    // Even "resume" leaves input off until the owner captures again.
    resetOwnership();
  }
  // Logged last, so a refused capture leaves no entry and its id can be tried again.
  actions_.emplace_back(id, op);
  return Json{{"status", "completed"}, {"ownerEpoch", ownerEpoch()}};
}

Json MacDesktopInput::actionStatus(const Json& object) const {
  const auto id = DesktopWire::id(object, "actionId");
  const bool done = std::any_of(actions_.begin(), actions_.end(), [&](const auto& entry) { return entry.first == id; });
  return Json{{"status", "ok"}, {"ownerEpoch", ownerEpoch()}, {"outcome", done ? "completed" : "unknown"}};
}

Json MacDesktopInput::inputStatus(const Json& object) const {
  const auto epoch = ExtensionWire::decimal(object, "ownerEpoch");
  const auto sequence = ExtensionWire::decimal(object, "inputSequence");
  const auto receipt = std::find_if(receipts_.begin(), receipts_.end(),
                                    [&](const Receipt& r) { return r.epoch == epoch && r.sequence == sequence; });
  // "unknown" covers a batch that was rejected, one that stopped partway and one whose receipt has
  // left the log.
  const bool completed = receipt != receipts_.end() && receipt->applied;
  return Json{{"status", "ok"}, {"ownerEpoch", ownerEpoch()}, {"outcome", completed ? "completed" : "unknown"}};
}

Json MacDesktopInput::input(const Json& object, const ExtensionWire::Header& header) {
  if (DesktopWire::id(object, "sourceGeneration") != source_) fail(Error::stale_source);
  const auto quoted = ExtensionWire::decimal(object, "ownerEpoch");
  if (!enabled_ || paused_ || quoted != epoch_) fail(Error::stale_owner);
  const BatchScope scope(batch_);
  if (!permitted_()) fail(Error::secure_desktop_blocked);

  const Json& events = object.at("events");
  if (!events.is_array() || events.empty() || events.size() > kBatchLimit) invalid();
  // Every event's kind is checked before any is injected.
  for (const auto& event : events) {
    if (!event.is_object()) invalid();
    const auto device = DesktopInputMask::device(DesktopWire::text(event, "kind", kTextLimit));
    if (!device) invalid();
    // One event for a device that was not granted refuses the whole batch, with nothing injected.
    if ((mask_ & *device) == 0) fail(Error::scope_denied);
  }

  const bool ok = applied(events);
  // The 1025th receipt pushes out the oldest.
  if (receipts_.size() >= kLogLimit) receipts_.pop_front();
  // Stores the quoted epoch, before a reset can raise it, so inputStatus finds the batch by the
  // numbers its sender used.
  receipts_.push_back({quoted, header.sequence, ok});
  // Events before a failed one stay injected; no further batch is taken
  // before a new capture.
  if (!ok) resetOwnership();
  return Json{{"status", ok ? "applied" : "unknown"}, {"ownerEpoch", ownerEpoch()}};
}

// Permission is asked again before each event because it can end mid-batch. If the third of five
// events fails, the first two stay injected and the last two are not tried.
bool MacDesktopInput::applied(const Json& events) {
  for (const auto& event : events) {
    if (!permitted_()) return false;
    bool injected = false;
    try {
      injected = apply_(event);
    } catch (...) {
      injected = false;  // a failed injection is only "not injected"
    }
    if (!injected) return false;
  }
  return true;
}

}  // namespace zyl::host
