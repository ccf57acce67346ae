#pragma once
// The controller of the host's outgoing local request panel: the chosen
// inputs, the request in flight and its failure text, and what the panel's
// streaming request view shows of them.
//
// ready → sending → failed | finished. send() starts one request at a time
// and none once the panel's fence is closed; `start` may complete on any
// thread, and its result is taken on the main queue: success calls `close`,
// a failure shows the error's description, and a request cancelled by
// gone() changes nothing. Main thread only; shared_ptr-owned, because the
// completion holds it weakly.
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "smart-client/bridge/smart_fence.hpp"
#include "stream-player/window/rules/streaming_request_presentation.hpp"

namespace zyl::player {

class StreamingRequestOutgoing : public std::enable_shared_from_this<StreamingRequestOutgoing> {
 public:
  using Completion = std::function<void(std::exception_ptr)>;
  // The host's start step: asks the device to stream with the given inputs,
  // observing the fence; completes with nothing or the failure.
  using Start = std::function<void(std::shared_ptr<smart::ZYLSmartFence>, int inputs, Completion)>;

  struct Setup {
    std::shared_ptr<smart::ZYLSmartFence> fence;
    Start start;
    std::function<void()> close;  // ends the panel
    int available = 0;
    bool sendNow = false;
  };

  enum class Phase { ready, sending, failed, finished };

  static std::shared_ptr<StreamingRequestOutgoing> make(Setup setup);
  explicit StreamingRequestOutgoing(Setup setup);

  int inputs() const { return inputs_; }
  void setInputs(int inputs);
  const std::string& message() const { return message_; }
  int available() const { return setup_.available; }
  // The request runs, or it is about to (send-now without a failure yet).
  bool waiting() const;
  Phase phase() const;
  // The streaming request view's fields, direction `host`.
  StreamingRequestFields fields() const;

  // Called whenever what the view shows changed.
  void onChange(std::function<void()> changed) { changed_ = std::move(changed); }

  // The view is shown: sends at once when send-now is on and no failure is shown.
  void shown();
  void send();
  // The view went away: a running request is cancelled and its late result dropped.
  void gone();
  // The dismiss button: ends the panel (`close`).
  void close() const;

 private:
  struct Operation {
    bool cancelled = false;
  };

  void finishOperation(const std::shared_ptr<Operation>& operation, std::exception_ptr error);
  void notify() const;

  Setup setup_;
  int inputs_;
  std::string message_;
  std::shared_ptr<Operation> operation_;
  std::function<void()> changed_;
};

}  // namespace zyl::player
