/*
 * Reaches a ZYLAppleHostSession's own members through static functions, so a test can set and read
 * them without a real handshake. A test puts the session in a state with start, run or hold, acts
 * on it, then reads back flags, counters, key or socket. start and run both write the token and
 * the started flag, so the later call decides the token. Direct reads and writes of members happen
 * under the session's lock. The setters leave the closed flag alone, so once it is set, run cannot
 * make running() true again.
 */
#pragma once
// What the host session's tests arrange inside it: the state a finished
// handshake leaves (token, key, capability, socket and destinations), the
// counters, the start's receiver and resources, and the kernel send call.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/unique_fd.hpp"
#include "stream-core/device-host/apple_host_session.hpp"

namespace zyl::core {

struct ZYLAppleHostSessionTesting {
  struct Running {
    std::uint64_t token = 0;
    std::vector<std::uint8_t> key;
    bool encrypted = true;
    std::optional<ZYLCapability> capability;
    platform::UniqueFd socket;
    sockaddr_in video{};
    sockaddr_in audio{};
  };
  // The defaulted equality lets a test compare a whole snapshot taken before an action with one
  // taken after it.
  struct Counters {
    std::uint32_t packetSequence = 0;
    std::uint32_t frameID = 0;
    std::uint32_t audioSequence = 0;
    std::uint32_t audioFrameID = 0;
    std::uint64_t videoCryptoSequence = 0;
    std::uint64_t audioCryptoSequence = 0;
    std::uint64_t pongSequence = 0;
    friend bool operator==(const Counters&, const Counters&) = default;
  };
  struct Start {
    std::optional<ZYLDiscoveredReceiver> receiver;
    std::optional<ZYLLocalTrustRecord> localPeer;
    std::string accessCode;
    std::string localDeviceID;
    std::string localDeviceName;
    std::uint64_t token = 0;
  };
  // Shared pointers, so a test can keep its own copy of a resource and still look at it after the
  // session has dropped its share.
  struct Resources {
    std::shared_ptr<ZYLSecureListener> listener;
    std::shared_ptr<ZYLSecureConnection> control;
    std::shared_ptr<ZYLSecureConnection> requestControl;
    std::shared_ptr<ZYLControlHandOver> startup;
    std::shared_ptr<ZYLHostSessionTask> feedback;
    std::shared_ptr<ZYLHostSessionTask> control_task;
  };

  // A start that got as far as the receiver: started, with its token.
  static void start(ZYLAppleHostSession& session, Start start) {
    std::lock_guard guard(session.lock_);
    session.started_ = true;
    session.receiver_ = std::move(start.receiver);
    session.localPeer_ = std::move(start.localPeer);
    session.accessCode_ = std::move(start.accessCode);
    session.localDeviceID_ = std::move(start.localDeviceID);
    session.localDeviceName_ = std::move(start.localDeviceName);
    session.token_ = start.token;
  }
  // A finished handshake: running, media may flow.
  static void run(ZYLAppleHostSession& session, Running running) {
    // The shared socket is built before the lock is taken, so the allocation stays outside it and
    // the locked part has just a pointer to move in.
    auto socket = std::make_shared<ZYLHostMediaSocket>(std::move(running.socket));
    std::lock_guard guard(session.lock_);
    session.started_ = true;
    session.running_ = true;
    session.token_ = running.token;
    session.key_ = std::move(running.key);
    session.encrypted_ = running.encrypted;
    session.capability_ = running.capability;
    session.mediaSocket_ = std::move(socket);
    session.destination_ = running.video;
    session.audioDestination_ = running.audio;
  }
  // Replaces the six members together. A field left null in `resources` therefore clears what the
  // session held there, so pass the full set in one call.
  static void hold(ZYLAppleHostSession& session, Resources resources) {
    std::lock_guard guard(session.lock_);
    session.listener_ = std::move(resources.listener);
    session.control_ = std::move(resources.control);
    session.requestControl_ = std::move(resources.requestControl);
    session.startup_ = std::move(resources.startup);
    session.feedbackTask_ = std::move(resources.feedback);
    session.controlTask_ = std::move(resources.control_task);
  }
  // Overwrites the seven counters together; to change one, read them with counters(), edit that
  // field and write the result back.
  static void setCounters(ZYLAppleHostSession& session, const Counters& counters) {
    std::lock_guard guard(session.lock_);
    session.packetSequence_ = counters.packetSequence;
    session.frameID_ = counters.frameID;
    session.audioSequence_ = counters.audioSequence;
    session.audioFrameID_ = counters.audioFrameID;
    session.videoCryptoSequence_ = counters.videoCryptoSequence;
    session.audioCryptoSequence_ = counters.audioCryptoSequence;
    session.pongSequence_ = counters.pongSequence;
  }
  static Counters counters(ZYLAppleHostSession& session) {
    std::lock_guard guard(session.lock_);
    // Filled by position, so this order must follow the declaration in Counters. Swapping two
    // values of the same type would still compile and report the wrong counter.
    return {session.packetSequence_,       session.frameID_,
            session.audioSequence_,        session.audioFrameID_,
            session.videoCryptoSequence_,  session.audioCryptoSequence_,
            session.pongSequence_};
  }
  // Replaces the kernel's sendto; called with the session's lock held.
  static void setSendTo(ZYLAppleHostSession& session, ZYLAppleHostSession::SendTo sendTo) {
    // Since the replacement runs under this lock, it should not call the locking helpers here:
    // with a lock that is not recursive it would wait for itself.
    std::lock_guard guard(session.lock_);
    session.sendTo_ = std::move(sendTo);
  }
  // What the feedback loop does when the receiver asks for a key frame.
  static void requestKeyFrame(ZYLAppleHostSession& session) {
    std::lock_guard guard(session.lock_);
    session.keyFrameRequested_ = true;
  }
  // A keep-alive or pong as the feedback loop sends it.
  static void send(ZYLAppleHostSession& session, std::span<const std::uint8_t> datagram, std::uint8_t channel,
                   std::uint64_t attempt) {
    // The lock is held across the session's send, unlike close and ownRequest below, which are
    // called without it.
    std::lock_guard guard(session.lock_);
    session.send(datagram, channel, attempt);
  }
  static void close(ZYLAppleHostSession& session, std::optional<ZYLAppleHostSession::Termination> result,
                    std::optional<std::uint64_t> attempt) {
    session.close(std::move(result), attempt);
  }
  static void ownRequest(ZYLAppleHostSession& session, std::shared_ptr<ZYLSecureConnection> connection,
                         std::uint64_t attempt) {
    session.ownRequest(std::move(connection), attempt);
  }

  // The key's storage, its first 16 bytes included after a close emptied it.
  static std::pair<const std::uint8_t*, std::size_t> keyStorage(ZYLAppleHostSession& session) {
    // The pointer outlives the lock. It stays valid while key_ keeps its allocation; run moves
    // another vector in, which ends that.
    std::lock_guard guard(session.lock_);
    return {session.key_.data(), session.key_.size()};
  }
  static bool released(ZYLAppleHostSession& session) {
    std::lock_guard guard(session.lock_);
    // Checks that the session's own shares are gone, not that the objects are: a test still
    // holding a copy of the socket or a task does not make this false. Token, counters and
    // destinations are not looked at.
    return session.closed_ && !session.running_ && !session.mediaSocket_ && !session.capability_ &&
           !session.listener_ && !session.control_ && !session.requestControl_ && !session.startup_ &&
           !session.feedbackTask_ && !session.controlTask_ && session.key_.empty();
  }
  // The session's share of its media socket, as a poller of it holds one.
  static std::shared_ptr<ZYLHostMediaSocket> mediaSocket(ZYLAppleHostSession& session) {
    // The returned share keeps the socket object alive after the session resets its own pointer.
    std::lock_guard guard(session.lock_);
    return session.mediaSocket_;
  }
  static bool running(ZYLAppleHostSession& session) {
    std::lock_guard guard(session.lock_);
    return session.running_ && !session.closed_;
  }
};

}  // namespace zyl::core
