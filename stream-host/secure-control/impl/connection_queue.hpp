#pragma once
// A connection's private queue: one asio io_context run by one thread of its
// own, so that everything touching the connection's TLS object happens on a
// single thread. Destruction stops the context and joins the thread (or,
// when it runs on that thread, lets the thread end by itself); handlers not
// yet run are destroyed with the context.
#include <memory>
#include <thread>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

namespace zyl::host::impl {

class ConnectionQueue {
 public:
  ConnectionQueue();
  ~ConnectionQueue();
  ConnectionQueue(const ConnectionQueue&) = delete;
  ConnectionQueue& operator=(const ConnectionQueue&) = delete;

  asio::io_context& context() { return state_->context; }
  bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  struct State {
    asio::io_context context{1};
    asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(context);
  };
  std::shared_ptr<State> state_;  // the thread keeps it alive while it runs
  std::jthread thread_;
};

}  // namespace zyl::host::impl
