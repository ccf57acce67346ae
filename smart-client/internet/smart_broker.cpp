#include "smart-client/internet/smart_broker.hpp"

#include <utility>

#include "platform/global_queue.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/bridge/smart_json.hpp"

namespace zyl::smart {

std::shared_ptr<ZYLSmartBroker> ZYLSmartBroker::create(std::shared_ptr<ZYLSmartAccount> account,
                                                       std::uint16_t codecMask) {
  zyl_mac_broker* handle =
      account ? zyl_mac_broker_create(account->handle(), static_cast<std::uint32_t>(codecMask)) : nullptr;
  if (handle == nullptr) throw ZYLSmartError("broker_unavailable", false, 0);
  return std::make_shared<ZYLSmartBroker>(Private{}, std::move(account), handle);
}

ZYLSmartBroker::ZYLSmartBroker(Private, std::shared_ptr<ZYLSmartAccount> account, zyl_mac_broker* handle)
    : account_(std::move(account)), handle_(handle) {}

ZYLSmartBroker::~ZYLSmartBroker() {
  // Destroying the engine broker joins its worker, which may be calling the
  // account back: the wait goes to the pool, and the account with it.
  platform::GlobalQueue::async(platform::GlobalQueue::Priority::utility,
                               [account = account_, handle = handle_]() mutable {
                                 zyl_mac_broker_destroy(handle);
                                 account.reset();
                               });
}

std::shared_ptr<ZYLSmartAttempt> ZYLSmartBroker::attempt(const std::string& id) const {
  // A NUL inside would name a different, shorter request.
  zyl_mac_attempt* found =
      id.find('\0') == std::string::npos ? zyl_mac_broker_attempt(handle_, id.c_str()) : nullptr;
  if (found == nullptr) throw ZYLSmartError("attempt_not_found", false, 0);
  return ZYLSmartAttempt::adopt(found);
}

platform::Json ZYLSmartBroker::call(const Json& command) const {
  return ZYLSmartJSON::call(command, [this](const char* request) { return zyl_mac_broker_call(handle_, request); });
}

void ZYLSmartBroker::perform(Json command, Completion completion) {
  queue_.async([self = shared_from_this(), command = std::move(command), completion = std::move(completion)] {
    Json value;
    std::exception_ptr failure;
    try {
      value = self->call(command);
    } catch (...) {
      failure = std::current_exception();
    }
    completion(failure, std::move(value));
  });
}

void ZYLSmartBroker::performJSON(std::string_view bytes, JSONCompletion completion) {
  perform(ZYLSmartJSON::object(bytes), ZYLSmartAccount::encodingTo(std::move(completion)));
}

void ZYLSmartBroker::close() const {
  try {
    call(Json{{"op", "close_all"}});
  } catch (...) {
    // Closing is best effort; the attempts end by themselves too.
  }
}

}  // namespace zyl::smart
