#include "stream-player/window/rules/streaming_request_outgoing.hpp"

#include <stdexcept>
#include <utility>

#include "platform/main_queue.hpp"
#include "stream-host/engine/error_description.hpp"

namespace zyl::player {

std::shared_ptr<StreamingRequestOutgoing> StreamingRequestOutgoing::make(Setup setup) {
  return std::make_shared<StreamingRequestOutgoing>(std::move(setup));
}

StreamingRequestOutgoing::StreamingRequestOutgoing(Setup setup) : setup_(std::move(setup)), inputs_(setup_.available) {
  if (!setup_.fence) setup_.fence = smart::ZYLSmartFence::make();
}

void StreamingRequestOutgoing::setInputs(int inputs) {
  if (inputs == inputs_) return;
  inputs_ = inputs;
  notify();
}

bool StreamingRequestOutgoing::waiting() const { return operation_ || (setup_.sendNow && message_.empty()); }

StreamingRequestOutgoing::Phase StreamingRequestOutgoing::phase() const {
  if (!setup_.fence->current()) return Phase::finished;
  if (waiting()) return Phase::sending;
  return message_.empty() ? Phase::ready : Phase::failed;
}

StreamingRequestFields StreamingRequestOutgoing::fields() const {
  return {StreamingRequestDirection::host, waiting(), false, message_, setup_.available, inputs_};
}

void StreamingRequestOutgoing::shown() {
  if (setup_.sendNow && message_.empty()) send();
}

void StreamingRequestOutgoing::send() {
  if (operation_) return;  // one request at a time
  if (!setup_.fence->current()) return;
  message_.clear();
  auto operation = std::make_shared<Operation>();
  operation_ = operation;
  notify();
  if (!setup_.start) return finishOperation(operation, std::make_exception_ptr(std::runtime_error("request_ended")));
  setup_.start(setup_.fence, inputs_,
               [self = weak_from_this(), operation](std::exception_ptr error) {
                 platform::MainQueue::async([self, operation, error] {
                   if (const auto owner = self.lock()) owner->finishOperation(operation, error);
                 });
               });
}

void StreamingRequestOutgoing::finishOperation(const std::shared_ptr<Operation>& operation, std::exception_ptr error) {
  if (operation->cancelled || operation_ != operation) return;
  operation_.reset();
  if (error) {
    message_ = host::errorDescription(error);
    if (message_.empty()) message_ = "Unknown error";
    return notify();
  }
  notify();
  // Last: closing may end the panel that owns this controller.
  close();
}

void StreamingRequestOutgoing::gone() {
  if (!operation_) return;
  operation_->cancelled = true;
  operation_.reset();
}

void StreamingRequestOutgoing::close() const {
  if (const auto close = setup_.close) close();
}

void StreamingRequestOutgoing::notify() const {
  if (changed_) changed_();
}

}  // namespace zyl::player
