#include "stream-host/secure-control/impl/connection_queue.hpp"

namespace zyl::host::impl {

ConnectionQueue::ConnectionQueue()
    : state_(std::make_shared<State>()), thread_([state = state_] { state->context.run(); }) {}

ConnectionQueue::~ConnectionQueue() {
  state_->work.reset();
  state_->context.stop();
  if (isCurrent()) thread_.detach();
}  // joins otherwise

}  // namespace zyl::host::impl
