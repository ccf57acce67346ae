/*
 * Binds the functions an internet client calls to the real smart engine, session probes and codec
 * capabilities. Control starts with makeAccount, whose account is then passed to perform and to
 * makeBroker; brokerCall and closeBroker act on the broker that gives. The lambdas capture
 * nothing, so the engine itself holds no account or broker and copies of it behave alike.
 */
#include "stream-player/account/internet_engine.hpp"

#include "smart-client/library/smart_session_probes.hpp"
#include "stream-host/codecs/runtime_video_capabilities.hpp"

namespace zyl::player {

InternetEngine InternetEngine::real() {
  InternetEngine engine;
  engine.makeAccount = [](InternetRole role, const std::filesystem::path& store, Json identity,
                          smart::ZYLSmartAccount::Sign sign) {
    return smart::ZYLSmartAccount::create(rawValue(role), store, std::move(identity), std::move(sign));
  };
  // Only starts the operation: its result arrives through the completion, whereas brokerCall below
  // answers in its return value.
  engine.perform = [](smart::ZYLSmartAccount& account, const Json& command,
                      smart::ZYLSmartAccount::Completion completion) {
    account.perform(command, std::move(completion));
  };
  engine.makeBroker = [](Account account, std::uint16_t codecMask) {
    return smart::ZYLSmartBroker::create(std::move(account), codecMask);
  };
  engine.brokerCall = [](smart::ZYLSmartBroker& broker, const Json& command) { return broker.call(command); };
  engine.closeBroker = [](smart::ZYLSmartBroker& broker) { broker.close(); };
  engine.verifiedCodecMask = [] { return smart::session_probes::verifiedInternetCodecMask(); };
  engine.inspectionChecking = [] { return host::RuntimeVideoCapabilities::inspectionChecking(); };
  engine.inventoryIdentity = [] { return host::RuntimeVideoCapabilities::inventoryIdentity(); };
  engine.detect = [](const host::RuntimeCodecProfile& profile, bool encode, bool decode, bool force) {
    return host::RuntimeVideoCapabilities::detect(profile, encode, decode, force);
  };
  return engine;
}

}  // namespace zyl::player
