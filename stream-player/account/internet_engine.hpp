#pragma once
// What an internet client reaches outside itself: the smart engine's
// account and broker, the session libraries' verified codec mask and the
// device codec inspection. real() is the application's; tests script the
// account's answers, the broker's "supported" and the codec side, and may
// build real engine objects their own way.
//
// Every function may be called from any thread: the client calls the codec
// side and account creation off the main thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/json.hpp"
#include "smart-client/account/smart_account.hpp"
#include "smart-client/internet/smart_broker.hpp"
#include "stream-host/codecs/runtime_codec_matrix.hpp"
#include "stream-host/codecs/runtime_codec_profile.hpp"
#include "stream-player/account/internet_role.hpp"

namespace zyl::player {

struct InternetEngine {
  using Json = platform::Json;
  using Account = std::shared_ptr<smart::ZYLSmartAccount>;
  using Broker = std::shared_ptr<smart::ZYLSmartBroker>;

  // The role's engine account over `store`, signing with `sign`; throws
  // the engine's refusal.
  std::function<Account(InternetRole role, const std::filesystem::path& store, Json identity,
                        smart::ZYLSmartAccount::Sign sign)>
      makeAccount;
  // One account operation; `completion` may run on any thread. May throw
  // before anything runs (an operation that cannot be encoded).
  std::function<void(smart::ZYLSmartAccount& account, const Json& command, smart::ZYLSmartAccount::Completion)>
      perform;
  // A broker keeping the bits of `codecMask`; throws "broker_unavailable".
  std::function<Broker(Account account, std::uint16_t codecMask)> makeBroker;
  // One synchronous broker command ({"op": "supported"}); its value.
  std::function<Json(smart::ZYLSmartBroker& broker, const Json& command)> brokerCall;
  // Ends the broker's attempts; never throws.
  std::function<void(smart::ZYLSmartBroker& broker)> closeBroker;

  // Verifies and loads both session libraries; the WebRTC library's mask.
  std::function<std::uint16_t()> verifiedCodecMask;
  std::function<bool()> inspectionChecking;
  // The inventory's context and generation (0: no completed inventory).
  std::function<std::pair<std::string, std::uint64_t>()> inventoryIdentity;
  std::function<host::RuntimeCodecMatrix(const host::RuntimeCodecProfile& profile, bool encode, bool decode,
                                         bool force)>
      detect;

  // The smart engine, its standard HTTPS requester, the session probes and
  // the process's codec capabilities.
  static InternetEngine real();
};

}  // namespace zyl::player
