#pragma once
// The application's handle on the engine's device account of one role. It
// owns the engine account, serves the engine's three callbacks (the device
// identity, signatures with the device key, backend HTTPS requests) and runs
// the account's commands one at a time on its own serial queue.
//
// Shared: the last reference destroys the engine account synchronously, so
// every engine object that can still call back must be gone by then (a
// broker keeps its account). The engine is given a plain pointer to this
// object as its callback context.
//
// Failures: ZYLSmartError "account_unavailable" (authentication false,
// status 0) for a refused creation or link; commands fail as the JSON bridge
// decodes them.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json.hpp"
#include "platform/serial_queue.hpp"
#include "smart-bridge/interface/zyl_mac_handles.h"

namespace zyl::smart {

class ZYLSmartAccount : public std::enable_shared_from_this<ZYLSmartAccount> {
  struct Private {};

 public:
  using Json = platform::Json;
  // Signs a message with the device key; may throw.
  using Sign = std::function<std::vector<std::uint8_t>(std::span<const std::uint8_t> message)>;
  // Performs one backend request (see ZYLSmartHTTP); may throw.
  using Http = std::function<Json(const Json& description)>;
  // Exactly one of the two carries the outcome: the failure, else the value.
  using Completion = std::function<void(std::exception_ptr failure, Json value)>;
  using JSONCompletion = std::function<void(std::exception_ptr failure, std::string bytes)>;

  // The engine's replies to callbacks and the account's answers are never
  // larger than this.
  static constexpr std::size_t kReplyLimit = 2'097'152;

  // `role` "host" or "player"; `store` the absolute path of the engine's
  // device state file; `identity` the object the engine reads "fingerprint",
  // "native_id" and "public_key" from.
  static std::shared_ptr<ZYLSmartAccount> create(std::string_view role, const std::filesystem::path& store,
                                                 Json identity, Sign sign, Http http = defaultHttp());
  ZYLSmartAccount(Private, Json identity, Sign sign, Http http);
  ~ZYLSmartAccount();
  ZYLSmartAccount(const ZYLSmartAccount&) = delete;
  ZYLSmartAccount& operator=(const ZYLSmartAccount&) = delete;

  // Links the two accounts of this process to one self-service worker.
  static void link(const ZYLSmartAccount& host, const ZYLSmartAccount& player);
  // Registers the device for both roles under `label`. Runs on a shared
  // worker outside the account queues; `completion` runs there with the
  // reply's value or failure.
  static void activate(std::shared_ptr<ZYLSmartAccount> host, std::shared_ptr<ZYLSmartAccount> player,
                       std::string label, Completion completion);

  // Encodes `command` ({"op": ...}) here, throwing its encoding failure
  // before anything is queued; runs it on the account queue and calls
  // `completion` there.
  void perform(const Json& command, Completion completion);
  // perform() for JSON bytes: the object is read here (its failure thrown);
  // the value comes back as sorted compact JSON, a top-level scalar allowed
  // ("contract_limit" past kReplyLimit).
  void performJSON(std::string_view bytes, JSONCompletion completion);

  // A completion that hands its value on as performJSON() does: sorted
  // compact JSON, a top-level scalar allowed, "contract_limit" past
  // kReplyLimit.
  static Completion encodingTo(JSONCompletion completion);

  // The engine account, for the brokers built on it.
  zyl_mac_account* handle() const { return handle_; }

  // The engine's callbacks; `context` is the account. Each answers a JSON
  // text from malloc, or NULL when it cannot answer.
  static char* identityCallback(void* context, const char* request);
  static char* httpCallback(void* context, const char* request);
  static char* signCallback(void* context, const char* request);

 private:
  static Http defaultHttp();

  const Json identity_;
  const Sign sign_;
  const Http http_;
  zyl_mac_account* handle_ = nullptr;
  // Queued commands hold the account, so none outlives the handle.
  platform::SerialQueue queue_{"zyl.smart.account"};
};

}  // namespace zyl::smart
