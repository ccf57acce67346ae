/*
 * Joins the engine's C account to C++ callers: requests, replies and commands cross the boundary
 * as JSON text. create() gives the engine the new object's address as callback context, and the
 * three static callbacks cast it back to reach the identity, the HTTP function and the signer.
 * Commands are encoded on the caller's thread and run on the account's serial queue, while
 * activate() runs on a global queue. Both routes end in finish(), which turns a reply or an
 * exception into one completion call. Exceptions thrown inside the callbacks become null replies,
 * since they must not unwind through the engine's C frames.
 */
#include "smart-client/account/smart_account.hpp"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/base64.hpp"
#include "platform/global_queue.hpp"
#include "smart-client/account/smart_http.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/bridge/smart_json.hpp"

namespace zyl::smart {
namespace {

using platform::Json;

ZYLSmartError unavailable() { return ZYLSmartError("account_unavailable", false, 0); }

// A C copy the engine frees; the text is at most kReplyLimit bytes, as
// encoded() guarantees.
char* copied(const std::string& text) {
  auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

ZYLSmartAccount& account(void* context) { return *static_cast<ZYLSmartAccount*>(context); }

// Runs a call that answers one engine reply and hands its outcome on.
void finish(const std::function<char*()>& call, const ZYLSmartAccount::Completion& completion) {
  Json value;
  std::exception_ptr failure;
  try {
    // Both the engine call and the decoding of its reply sit inside the try, so an error from
    // either reaches the completion instead of escaping into the queue.
    value = ZYLSmartJSON::result(call());
  } catch (...) {
    failure = std::current_exception();
  }
  // Called outside the try: an exception thrown by the completion itself must not be caught here
  // and lead to a second call. After a failure, value is still the default null Json.
  completion(failure, std::move(value));
}

}  // namespace

ZYLSmartAccount::Http ZYLSmartAccount::defaultHttp() {
  return [](const Json& description) { return ZYLSmartHTTP::request(description); };
}

ZYLSmartAccount::ZYLSmartAccount(Private, Json identity, Sign sign, Http http)
    : identity_(std::move(identity)), sign_(std::move(sign)), http_(std::move(http)) {}

std::shared_ptr<ZYLSmartAccount> ZYLSmartAccount::create(std::string_view role, const std::filesystem::path& store,
                                                         Json identity, Sign sign, Http http) {
  const std::string roleText(role);
  const std::string& path = store.native();
  // A NUL inside would make the engine read a different, shorter text.
  if (roleText.find('\0') != std::string::npos || path.find('\0') != std::string::npos) throw unavailable();
  // The members are complete before the engine learns the address, so a callback made during
  // creation already finds identity_, http_ and sign_.
  auto created = std::make_shared<ZYLSmartAccount>(Private{}, std::move(identity), std::move(sign), std::move(http));
  created->handle_ = zyl_mac_account_create(roleText.c_str(), path.c_str(), created.get(), &identityCallback,
                                            &httpCallback, &signCallback);
  // Throwing drops the only reference; the destructor then sees a null handle_ and skips the
  // engine's destroy call.
  if (created->handle_ == nullptr) throw unavailable();
  return created;
}

ZYLSmartAccount::~ZYLSmartAccount() {
  if (handle_ != nullptr) zyl_mac_account_destroy(handle_);
}

void ZYLSmartAccount::link(const ZYLSmartAccount& host, const ZYLSmartAccount& player) {
  if (zyl_mac_link_accounts(host.handle_, player.handle_) != 1) throw unavailable();
}

void ZYLSmartAccount::activate(std::shared_ptr<ZYLSmartAccount> host, std::shared_ptr<ZYLSmartAccount> player,
                               std::string label, Completion completion) {
  platform::GlobalQueue::async(platform::GlobalQueue::Priority::userInitiated,
                               [host = std::move(host), player = std::move(player), label = std::move(label),
                                completion = std::move(completion)] {
                                 // The closure owns both accounts, so their handles stay valid for
                                 // the whole call even if the caller has let go. A null account is
                                 // passed on as a null handle.
                                 finish(
                                     [&] {
                                       return zyl_mac_activate(host ? host->handle_ : nullptr,
                                                               player ? player->handle_ : nullptr, label.c_str());
                                     },
                                     completion);
                               });
}

void ZYLSmartAccount::perform(const Json& command, Completion completion) {
  std::string text = ZYLSmartJSON::encoded(command);
  // Only the encoded text travels to the queue, so the caller may change or drop command once this
  // returns. shared_from_this() needs an object owned by a shared_ptr, which create() provides.
  queue_.async([self = shared_from_this(), text = std::move(text), completion = std::move(completion)] {
    finish([&] { return zyl_mac_account_call(self->handle_, text.c_str()); }, completion);
  });
}

void ZYLSmartAccount::performJSON(std::string_view bytes, JSONCompletion completion) {
  perform(ZYLSmartJSON::object(bytes), encodingTo(std::move(completion)));
}

ZYLSmartAccount::Completion ZYLSmartAccount::encodingTo(JSONCompletion completion) {
  return [completion = std::move(completion)](std::exception_ptr failure, Json value) {
    std::string encoded;
    // An incoming failure passes through with empty bytes. A value that cannot be encoded becomes
    // the failure, so the receiver still gets one outcome.
    if (!failure) {
      try {
        encoded = ZYLSmartJSON::encoded(value);
      } catch (...) {
        failure = std::current_exception();
      }
    }
    completion(failure, std::move(encoded));
  };
}

// The request text is ignored, so a null one is fine here, unlike in the other two callbacks.
char* ZYLSmartAccount::identityCallback(void* context, const char*) {
  if (context == nullptr) return nullptr;
  try {
    return copied(ZYLSmartJSON::encoded(account(context).identity_));
  } catch (...) {
    return nullptr;
  }
}

char* ZYLSmartAccount::httpCallback(void* context, const char* request) {
  if (context == nullptr || request == nullptr) return nullptr;
  try {
    return copied(ZYLSmartJSON::encoded(account(context).http_(ZYLSmartJSON::object(request))));
  } catch (...) {
    return nullptr;
  }
}

char* ZYLSmartAccount::signCallback(void* context, const char* request) {
  if (context == nullptr || request == nullptr) return nullptr;
  try {
    const Json parsed = ZYLSmartJSON::object(request);
    const auto message = parsed.find("message");
    // The type is checked before get_ref(), which throws on a value that is not a string.
    if (message == parsed.end() || !message->is_string()) return nullptr;
    const auto bytes = platform::base64Decode(message->get_ref<const std::string&>());
    // Text that does not decode ends here, before the device key is used.
    if (!bytes) return nullptr;
    const std::vector<std::uint8_t> signature = account(context).sign_(*bytes);
    return copied(ZYLSmartJSON::encoded(Json{{"signature", platform::base64Encode(signature)}}));
  } catch (...) {
    return nullptr;
  }
}

}  // namespace zyl::smart
