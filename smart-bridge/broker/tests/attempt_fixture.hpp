#pragma once
// One attempt of either role made from the backend's grant documents, with
// the documents the application feeds its commands: the peer's "ready"
// event, the host's desktop grant and the session media.
#include <memory>
#include <string>

#include "platform/clock.hpp"
#include "platform/json.hpp"
#include "smart-bridge/broker/mac_broker_runtime.hpp"
#include "smart-bridge/contract/internet_error.hpp"
#include "tests/support/backend/grant_documents.hpp"

namespace zyl::internet::pilot::test {

using platform::Json;
using zyl::test::backend::GrantDocuments;

// The reply word the attempt command entry would answer with: "ok", "" for
// the empty-code error, "error" for an internet error with fields, else
// "invalid_contract".
template <typename Action>
std::string word(Action&& action) {
  try {
    action();
    return "ok";
  } catch (const Error& error) {
    const bool plain = !error.authentication() && error.status() == 0 && error.code().empty();
    return plain ? "" : "error";
  } catch (...) {
    return "invalid_contract";
  }
}

struct AttemptDocuments {
  explicit AttemptDocuments(platform::WallTime now) : documents(now) {}

  Route route(Role role) const {
    const Role peer = role == Role::host ? Role::player : Role::host;
    return Route::parse(documents.grant(role), role, documents.account(role), documents.listed(peer),
                        documents.access_request_id, platform::monotonicNow() + std::chrono::hours(1));
  }
  std::shared_ptr<MacBrokerRuntime> runtime(Role role, std::uint16_t mask = 0x10A) const {
    return MacBrokerRuntime::create(route(role), documents.grant(role), {mask});
  }

  // The peer connection's "ready" event on `role`'s side of the binding's identity.
  Json readyCommand(Role role) const {
    const Json rtc = documents.binding()["rtc"];
    const Json& host = rtc["host_dtls_sha256"];
    const Json& player = rtc["player_dtls_sha256"];
    return {{"op", "ready"},
            {"event",
             {{"local_dtls_sha256", role == Role::host ? host : player},
              {"remote_dtls_sha256", role == Role::host ? player : host}}}};
  }
  // The host's desktop grant of the binding's session.
  Json grant() const {
    const Json binding = documents.binding();
    return {{"status", "approved"},
            {"hostId", documents.listed(Role::host).native_id},
            {"grantedScopes", {{"video", true}, {"audio", true}, {"input", true}}},
            {"inputDevices", documents.input_devices},
            {"rtc", binding["rtc"]},
            {"sessionId", binding["native_session_id"]},
            {"authorizationGeneration", binding["native_authorization_generation"]},
            {"source", {{"generation", binding["source_generation"]}}}};
  }
  Json media() const { return documents.binding()["media"]; }
  Json attestCommand() const {
    return {{"op", "attest"}, {"grant", grant()}, {"media", media()}, {"descriptor", documents.descriptor()}};
  }
  Json activateCommand() const { return {{"op", "activate"}, {"descriptor", documents.descriptor()}}; }

  GrantDocuments documents;
};

}  // namespace zyl::internet::pilot::test
