#include "stream-core/receiver/impl/handler_scope.hpp"

#include "platform/serial_queue.hpp"

namespace zyl::core::impl {
namespace {

thread_local int handlerDepth = 0;

platform::SerialQueue& releaseQueue() {
  // Lives until the process ends; at exit it lets go of what is still queued
  // on the exiting thread, which runs no handler either.
  static platform::SerialQueue queue("zyl.receiver.release", platform::SerialQueue::Priority::utility);
  return queue;
}

}  // namespace

HandlerScope::HandlerScope() noexcept { ++handlerDepth; }
HandlerScope::~HandlerScope() { --handlerDepth; }

bool inHandler() noexcept { return handlerDepth > 0; }

void releaseLater(std::function<void()> release) { releaseQueue().async(std::move(release)); }

}  // namespace zyl::core::impl
