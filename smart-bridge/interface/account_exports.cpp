/*
 * Implements the C functions that create, call, link, activate and destroy account handles.
 * Creation wraps the application's callbacks so that each call passes a gate shared by the handle
 * and the client. Linking stores one self-service in both handles, and activation links first and
 * then waits for that service. Destroy closes the gate before it gives up the references, because
 * the client may live on elsewhere.
 */
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "platform/this_platform.hpp"
#include "smart-bridge/account/account_callbacks.hpp"
#include "smart-bridge/interface/account_commands.hpp"
#include "smart-bridge/interface/account_handle.hpp"
#include "smart-bridge/interface/callback_gate.hpp"
#include "smart-bridge/protocol/reply_envelope.hpp"

namespace zyl::internet {

namespace {

// Set while this thread runs inside one of the application's callbacks.
thread_local int callback_depth = 0;

// A count rather than a flag, because callbacks can nest: leaving an inner one takes the depth
// from 2 to 1, and the thread still counts as inside. A copy would decrement twice for one
// increment, so copying is ruled out.
struct InCallback {
  InCallback() { ++callback_depth; }
  ~InCallback() { --callback_depth; }
  InCallback(const InCallback&) = delete;
  InCallback& operator=(const InCallback&) = delete;
};

// Marks this thread as inside a callback and runs `call` only while the
// account's handle lives; afterwards it is a plain callback failure.
template <typename Call>
decltype(auto) inCallback(CallbackGate& gate, Call&& call) {
  // Declared before the pass, so it is undone after it: the thread still counts as inside a
  // callback while it leaves the gate.
  const InCallback mark;
  const CallbackGate::Pass pass(gate);
  if (!pass.admitted()) throw Error(false);
  return std::forward<Call>(call)();
}

HttpFunction marked(const std::shared_ptr<CallbackGate>& gate, HttpFunction http) {
  // The gate is captured as a shared pointer because the client can keep this function longer than
  // the handle exists.
  return [gate, http = std::move(http)](std::string_view method, std::string_view path, std::string_view bearer,
                                        const platform::Json& body, std::stop_token stop) {
    return inCallback(*gate, [&] { return http(method, path, bearer, body, std::move(stop)); });
  };
}

IdentityFunction marked(const std::shared_ptr<CallbackGate>& gate, IdentityFunction identity) {
  return [gate, identity = std::move(identity)] {
    Identity answer = inCallback(*gate, identity);
    // The signer is called after the identity callback has returned and its pass has ended, so it
    // is wrapped to take a fresh pass on every use.
    answer.signer = [gate, signer = std::move(answer.signer)](std::span<const std::uint8_t> bytes) {
      return inCallback(*gate, [&] { return signer(bytes); });
    };
    return answer;
  };
}

// Drops the handle's references in order. Inside a callback this thread may
// be the very worker a last reference's destructor would wait for (a
// self-service job waiting on this account), so the drop happens elsewhere.
void release(std::shared_ptr<SelfService> service, std::shared_ptr<Client> client) {
  if (callback_depth > 0) {
    try {
      std::thread([service = std::move(service), client = std::move(client)]() mutable {
        // The service goes first because it holds the client too; the client's last reference can
        // then fall in the next step.
        service.reset();
        client.reset();
      }).detach();
      return;
    } catch (...) {
      // No thread to hand it to: drop here, as a destroy outside a callback would.
    }
  }
  service.reset();
  client.reset();
}

}  // namespace

bool link_accounts(zyl_mac_account& host, zyl_mac_account& player) {
  if (&host == &player || host.role != Role::host || player.role != Role::player) return false;
  const std::lock_guard guard(host.link);
  // A host that already has a service is never relinked: the same player again gives true, a
  // different player gives false and leaves both handles as they were.
  if (const auto current = host.self_service.load()) return current == player.self_service.load();
  // Built before either handle is changed, so an exception here leaves both unlinked.
  auto service = std::make_shared<SelfService>(host.client, player.client);
  host.self_service.store(service);
  player.self_service.store(std::move(service));
  return true;
}

}  // namespace zyl::internet

using namespace zyl::internet;

extern "C" {

zyl_mac_account* zyl_mac_account_create(const char* role, const char* identity_path, void* context,
                                        zyl_mac_callback identity, zyl_mac_callback http, zyl_mac_callback sign) {
  // The identity path must be absolute; an empty or relative one yields no handle.
  if (role == nullptr || identity_path == nullptr || identity_path[0] != '/') return nullptr;
  Role chosen;
  if (std::strcmp(role, "host") == 0)
    chosen = Role::host;
  else if (std::strcmp(role, "player") == 0)
    chosen = Role::player;
  else
    return nullptr;
  try {
    auto callbacks = std::make_shared<CallbackGate>();
    auto client = std::make_shared<Client>(chosen, std::string(zyl::platform::kThisPlatform), identity_path,
                                           marked(callbacks, http_function(http, context)),
                                           marked(callbacks, identity_function(identity, sign, context)));
    // Ownership passes to the caller, who gives it back through zyl_mac_account_destroy.
    return std::make_unique<zyl_mac_account>(chosen, std::move(client), std::move(callbacks)).release();
  } catch (...) {
    return nullptr;
  }
}

char* zyl_mac_account_call(zyl_mac_account* account, const char* request) {
  return call(account, request, account_commands());
}

void zyl_mac_account_destroy(zyl_mac_account* account) {
  const std::unique_ptr<zyl_mac_account> owned(account);
  if (!owned) return;
  // Must come before the references are dropped: it waits for callbacks running on other threads
  // and refuses later ones, even when a broker or a linked service keeps the client alive.
  owned->callbacks->close();
  // Both members are emptied here, so the handle's own destructor has no client or service left to
  // destroy on this thread.
  release(owned->self_service.exchange(nullptr), std::exchange(owned->client, nullptr));
}

int32_t zyl_mac_link_accounts(zyl_mac_account* host, zyl_mac_account* player) {
  try {
    return host != nullptr && player != nullptr && link_accounts(*host, *player) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

char* zyl_mac_activate(zyl_mac_account* host, zyl_mac_account* player, const char* label) {
  return zyl::protocol::reply([&] {
    // The null checks stand first because the role checks dereference both handles. Linking also
    // succeeds for a pair that is already linked, so activation can be called again.
    if (host == nullptr || player == nullptr || host == player || label == nullptr || host->role != Role::host ||
        player->role != Role::player || zyl_mac_link_accounts(host, player) != 1)
      throw Error(false);
    const std::shared_ptr<SelfService> service = host->self_service.load();
    return service_result(*service, service->activate(label, std::string(zyl::platform::kThisPlatform)));
  });
}

}  // extern "C"
