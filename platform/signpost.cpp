/*
 * Sends an event to the installed handler or, without one, to the debug log if the environment
 * asks for it. An atomic flag mirrors whether a handler is installed, so the common case with
 * signposts off never takes the mutex.
 */
#include "platform/signpost.hpp"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "platform/log.hpp"

namespace zyl::platform::signpost {
namespace {

std::mutex handlerMutex;
std::shared_ptr<const Handler> installed;
std::atomic<bool> handlerActive{false};

bool environmentEnabled() {
  // Read once, on first use; later changes to the variable have no effect in this process.
  static const bool on = [] {
    const char* value = std::getenv("ZYL_SIGNPOSTS");
    return value != nullptr && std::string_view(value) == "1";
  }();
  return on;
}

}  // namespace

bool enabled() { return handlerActive.load(std::memory_order_acquire) || environmentEnabled(); }

void event(std::string_view subsystem, std::string_view category, std::string_view name, std::string_view message) {
  if (handlerActive.load(std::memory_order_acquire)) {
    // The copy keeps the handler alive while it runs outside the lock; it may be null if the scope
    // ended after the flag was read.
    std::shared_ptr<const Handler> handler;
    {
      std::lock_guard guard(handlerMutex);
      handler = installed;
    }
    if (handler) {
      (*handler)(subsystem, category, name, message);
      return;
    }
  }
  if (!environmentEnabled()) return;
  std::string text;
  text.reserve(subsystem.size() + name.size() + message.size() + 4);
  text.append(subsystem).append(" ").append(name).append(": ").append(message);
  log::debug(category, text);
}

ScopedHandler::ScopedHandler(Handler handler) {
  std::lock_guard guard(handlerMutex);
  installed = std::make_shared<const Handler>(std::move(handler));
  handlerActive.store(true, std::memory_order_release);
}

ScopedHandler::~ScopedHandler() {
  std::lock_guard guard(handlerMutex);
  installed.reset();
  handlerActive.store(false, std::memory_order_release);
}

}  // namespace zyl::platform::signpost
