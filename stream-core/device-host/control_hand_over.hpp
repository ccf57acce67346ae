#pragma once
// Hands the receiver's control connection from the listener's accept
// handler to the start that waits for it: at most one connection, or the
// error that ended the wait (a close finishes it with streamStopped).
// Thread-safe.
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <stop_token>

#include "stream-core/security/secure_connection.hpp"

namespace zyl::core {

class ZYLControlHandOver {
 public:
  // False, taking nothing, once finished or holding a connection already.
  bool offer(std::shared_ptr<ZYLSecureConnection> connection);
  // Ends the wait with `error` unless a connection was offered or it already ended.
  void finish(std::exception_ptr error);
  // The offered connection; the finishing error when it ended without one,
  // ZYLAppleHostError::streamStopped when `timeout` passed or `stop` was requested.
  std::shared_ptr<ZYLSecureConnection> take(std::chrono::nanoseconds timeout, std::stop_token stop);

 private:
  std::mutex lock_;
  std::condition_variable_any changed_;
  std::shared_ptr<ZYLSecureConnection> connection_;
  std::exception_ptr error_;
  bool ended_ = false;
};

}  // namespace zyl::core
