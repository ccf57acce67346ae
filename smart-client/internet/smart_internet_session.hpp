#pragma once
// One approved internet access request (an attempt) carried over WebRTC:
// the attempt's configuration opens a ZYLSmartSession, a client of the
// signaling library joins the request's room with the attempt's route, and
// the session relays the WebRTC negotiation both ways through it. It tells
// the attempt when the peer is ready and when media flows, and ends the
// WebRTC session, the signaling client and the attempt together as soon as
// either side fails. Both roles use it; the role is the configuration's.
//
// Ownership: shared. While the signaling client runs the session keeps
// itself alive (the library holds a plain pointer to it); the owner's last
// reference may drop anywhere, inside its own event callback included.
//
// Threads: every method may be called from any thread. The signaling
// library's worker only copies events into a bounded list under the lock.
// The session's serial queue "zyl.smart.internet-signaling" drains that list
// every 10 ms, handles the WebRTC session's events and runs the final
// release (destroying the signaling client and unloading its library), so
// neither runs on the library's thread nor on a caller of close(). `event`
// runs on that queue, never with the lock held.
//
// Events to the owner: every lifecycle event of the WebRTC session (all but
// "description" and "candidate") unchanged, and {"event":"closed","reason":
// ...} with "internet_binding_failed" (relaying to the peer or telling the
// attempt failed), "internet_signaling_failed" (a bad or fatal signaling
// event) or "signaling_limit" (incoming events overflowed). Once the
// WebRTC connection is established, signaling loss, refused sends and the
// peer's "cancel" no longer end the session.
//
// The route carries the signaling token and TURN credentials: it is handed
// to the library only, never logged.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "platform/serial_queue.hpp"
#include "smart-client/bridge/smart_fence.hpp"
#include "smart-client/internet/smart_attempt.hpp"
#include "smart-client/library/smart_module.hpp"
#include "smart-client/session/smart_outputs.hpp"
#include "smart-client/session/smart_owned_session.hpp"
#include "smart-client/session/smart_session.hpp"

namespace zyl::smart {

class ZYLSmartInternetSession : public ZYLSmartOwnedSession,
                                public std::enable_shared_from_this<ZYLSmartInternetSession> {
  struct Private {};

 public:
  using Json = platform::Json;
  using EventHandler = ZYLSmartSession::EventHandler;

  // What waits between two drains: a peer cannot make the session hold more.
  static constexpr std::size_t kLargestEvent = 1'048'576;
  static constexpr std::size_t kMostWaitingEvents = 256;
  static constexpr std::size_t kMostWaitingBytes = 1'048'576;
  static constexpr platform::Nanoseconds kDrainInterval = std::chrono::milliseconds(10);

  // Reads the attempt's snapshot, opens the WebRTC session and starts the
  // signaling client. Throws the snapshot's and the WebRTC session's errors
  // unchanged, "internet_attempt" for a snapshot without its configuration,
  // response, requested scopes or role, the loader's errors,
  // "contract_limit" and "signaling_create"; nothing keeps running then.
  static std::shared_ptr<ZYLSmartInternetSession> create(std::shared_ptr<ZYLSmartAttempt> attempt,
                                                         ZYLSmartOutputs outputs,
                                                         ZYLSmartSession::MakeEncoder makeEncoder, EventHandler event,
                                                         ZYLSmartSession::StreamHandler stream);
  ZYLSmartInternetSession(Private, std::shared_ptr<ZYLSmartAttempt> attempt, EventHandler event);
  ~ZYLSmartInternetSession() override;
  ZYLSmartInternetSession(const ZYLSmartInternetSession&) = delete;
  ZYLSmartInternetSession& operator=(const ZYLSmartInternetSession&) = delete;

  // Binds the WebRTC session to the backend's binding (errors of bind()).
  void activate(const Json& binding);
  // Fences the attempt and the WebRTC session: no late callback takes effect.
  void fenceEffects() override;
  // Ends everything once; the attempt hears "close" once.
  void close() override;

  std::shared_ptr<ZYLSmartSession> mediaRuntime() const override { return runtime(); }
  const std::shared_ptr<ZYLSmartAttempt>& attempt() const { return attempt_; }
  std::shared_ptr<ZYLSmartSession> runtime() const;
  const std::shared_ptr<ZYLSmartFence>& fence() const { return fence_; }

 private:
  struct Failure {
    const char* reason;
  };

  void start(const Json& snapshot, ZYLSmartOutputs outputs, ZYLSmartSession::MakeEncoder makeEncoder,
             ZYLSmartSession::StreamHandler stream);
  static void incoming(void* context, const char* json, std::size_t length);
  void append(std::string bytes);
  void scheduleDrain(platform::Nanoseconds delay);
  void drain();
  void handleIncoming(const std::string& bytes);
  void outgoing(const Json& event);
  void relay(const Json& event);
  void deliver(const Json& event) const;
  bool established() const;
  bool isClosed() const;
  void release();
  void abandon(ZYLSmartSession& runtime);

  const std::shared_ptr<ZYLSmartAttempt> attempt_;
  const std::shared_ptr<ZYLSmartFence> fence_ = ZYLSmartFence::make();
  const EventHandler onEvent_;
  std::string role_;

  mutable std::mutex lock_;
  std::vector<std::string> messages_;
  std::size_t bytes_ = 0;
  bool closed_ = false;
  bool overflowed_ = false;
  // Set while creating; cleared by the release on the queue.
  std::shared_ptr<ZYLSmartSession> runtime_;
  SignalingTable table_;
  void* signal_ = nullptr;
  std::shared_ptr<ZYLSmartInternetSession> keeper_;

  // Read and written on the queue only.
  bool timerRunning_ = false;
  // Declared last, so that it ends first: no task of it outlives the fields.
  std::unique_ptr<platform::SerialQueue> queue_;
};

}  // namespace zyl::smart
