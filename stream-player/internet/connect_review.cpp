#include "stream-player/internet/connect_review.hpp"

#include <utility>

#include "stream-player/records/json_text.hpp"
#include "stream-player/window/rules/live_pairing.hpp"

namespace zyl::player {
namespace {

using Json = platform::Json;

constexpr int kAllInputs = 7;
constexpr const char* kSessionPrefix = "internet:";

std::optional<int> integerAt(const std::optional<Json>& object, const char* key) {
  if (!object || !object->is_object()) return std::nullopt;
  const auto found = object->find(key);
  if (found == object->end() || !found->is_number_integer()) return std::nullopt;
  return found->get<int>();
}

}  // namespace

ConnectReview::ConnectReview(Opening opening, std::shared_ptr<Port> port, std::function<void()> close)
    : opening_(std::move(opening)), port_(std::move(port)), close_(std::move(close)) {
  const bool host = opening_.direction == StreamingRequestDirection::host;
  pairing_ = livePairing(port_->snapshot(host), opening_.direction, opening_.peer.id);
  if (const auto allowed = integerAt(pairing_, "input_devices"))
    availableInputs_ = *allowed & (host ? port_->availableDesktopInputs() : kAllInputs);
  if (const auto asked = integerAt(opening_.intent, "input_devices")) {
    inputs_ = *asked;
  } else if (opening_.direction == StreamingRequestDirection::player && opening_.peer.platform == "android") {
    inputs_ = 0;
  } else {
    inputs_ = availableInputs_;
  }
  waiting_ = !opening_.intent;
}

void ConnectReview::start() {
  workspace_ = port_->observeWorkspace([this] { workspaceChanged(); });
  coordinator_ = port_->observeCoordinator([this] { coordinatorChanged(); });
  if (opening_.direction == StreamingRequestDirection::host) {
    port_->beginHostIntent(opening_.peer, opening_.source, inputs_);
  } else if (opening_.intent) {
    // An invitation waits for the user.
  } else if (!pairing_) {
    port_->setDetail(port_->text("pair_details_pending"));
  } else {
    port_->connect(opening_.peer.id, opening_.quality, inputs_,
                   opening_.expectedPair ? opening_.expectedPair : pairing_);
  }
  changed();
}

ConnectReview::Content ConnectReview::content() const {
  const auto* name = textAt(opening_.source, "name");
  return Content{
      .device = opening_.peer.label,
      .route = kRoute,
      .source = name ? *name : std::string(),
      .profile = opening_.direction == StreamingRequestDirection::host
                     ? port_->localizedCopy("Resolution, frame rate and audio follow receiver settings.")
                     : opening_.quality.summary(),
      .identity = opening_.peer.fingerprint,
  };
}

StreamingRequestFields ConnectReview::fields() const {
  std::string message = failure_.empty() ? port_->detail() : failure_;
  return StreamingRequestFields{.direction = opening_.direction,
                                .waiting = waiting_ && message.empty(),
                                .busy = port_->busy(),
                                .message = std::move(message),
                                .availableInputs = availableInputs_,
                                .inputs = inputs_};
}

void ConnectReview::setInputs(int inputs) {
  if (inputs == inputs_) return;
  inputs_ = inputs;
  changed();
}

void ConnectReview::accept() {
  if (!opening_.intent) return;
  waiting_ = true;
  port_->decideIntent(*opening_.intent, opening_.peer, true, opening_.quality);
  changed();
}

void ConnectReview::decline() {
  if (std::exchange(declined_, true)) return;
  if (opening_.direction == StreamingRequestDirection::host) {
    port_->cancelHostIntent();
  } else if (opening_.intent) {
    port_->decideIntent(*opening_.intent, opening_.peer, false, opening_.quality);
  } else {
    port_->dropRequest(opening_.peer.id);
    port_->cancelDesktop(key());
  }
}

void ConnectReview::cancel() {
  decline();
  if (close_) close_();
}

std::string ConnectReview::key() const { return kSessionPrefix + opening_.peer.id; }

void ConnectReview::changed() const {
  if (changed_) changed_();
}

void ConnectReview::workspaceChanged() {
  const auto context = port_->context(key());
  if (context && *context) {
    if (close_) close_();
    return;
  }
  if (waiting_) {
    if (const auto text = port_->result(key())) {
      const bool passing = *text != kUnknownStatus && *text != kDisconnected;
      if (!(context && passing)) failure_ = *text;
    }
  }
  changed();
}

void ConnectReview::coordinatorChanged() {
  if (opening_.direction == StreamingRequestDirection::incomingHost) {
    const auto* own = opening_.intent ? textAt(*opening_.intent, "id") : nullptr;
    const auto current = port_->incomingIntentID();
    const bool same = own ? current && *current == *own : !current;
    if (!same) {
      if (close_) close_();
      return;
    }
  } else if (opening_.direction == StreamingRequestDirection::host && waiting_ &&
             port_->outgoingState() == "streaming") {
    if (close_) close_();
    return;
  }
  changed();
}

}  // namespace zyl::player
