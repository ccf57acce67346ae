// The role's engine account, its broker, and the backend calls made through it.
#include "platform/clock.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "stream-player/account/internet_client.hpp"
#include "stream-player/account/internet_error.hpp"

namespace zyl::player {
namespace {

// The profile the device must carry in hardware before it offers internet
// sessions: 1080p60, 8-bit SDR 4:2:0 over RTP at low latency; the host at
// the bitrate it would send, the player decoding any.
host::RuntimeCodecProfile probeProfile(InternetRole role) {
  host::RuntimeCodecProfile profile;
  profile.width = 1920;
  profile.height = 1080;
  profile.fps = 60;
  profile.bitDepth = 8;
  profile.bitrate = role == InternetRole::host ? 20'000'000 : 0;
  profile.lowLatency = true;
  profile.hdr = false;
  profile.chroma444 = false;
  profile.rtp = true;
  return profile;
}

}  // namespace

platform::MainTask<InternetClient::Account> InternetClient::account() { return accountTask(weak_from_this()); }

platform::MainTask<InternetClient::Account> InternetClient::accountTask(std::weak_ptr<InternetClient> weak) {
  // Usable: live, open and still there.
  const auto usable = [&weak] {
    auto self = weak.lock();
    if (!self || !self->live_ || self->closed_) throw InternetError::authentication();
    return self;
  };
  // Another caller's build under way ends first; then its account serves.
  while (true) {
    std::optional<platform::OneShot<bool>> building = usable()->building_;
    if (!building) break;
    co_await *building;
  }
  if (Account existing = usable()->accountOwner_) {
    platform::MainTask<> preparation = prepareBroker(weak, existing);
    co_await preparation;
    co_return existing;
  }

  platform::OneShot<bool> built;
  std::function<Account()> make;
  {
    const auto self = usable();
    self->building_ = built;
    make = [provider = self->provider_, makeAccount = self->engine_.makeAccount, role = self->role,
            store = self->store_]() -> Account {
      // The keychain and the engine's store: off the main queue.
      const InternetIdentity identity = provider();
      return makeAccount(role, store, identity.engineIdentity(),
                         [identity](std::span<const std::uint8_t> message) { return identity.sign(message); });
    };
  }
  Account made;
  std::exception_ptr failure;
  try {
    made = co_await platform::task::offMain(make);
  } catch (...) {
    failure = std::current_exception();
  }
  if (auto self = weak.lock()) self->building_.reset();
  built.give(true);
  // A failed build keeps nothing: the next call tries again.
  if (failure) std::rethrow_exception(failure);
  usable()->accountOwner_ = made;
  platform::MainTask<> preparation = prepareBroker(weak, made);
  co_await preparation;
  co_return made;
}

bool InternetClient::brokerWanted() const {
  return role == InternetRole::player || (*enabled_.current() && availabilityIntent_.value_or(true)) || activity;
}

platform::MainTask<> InternetClient::prepareBroker(std::weak_ptr<InternetClient> weak, Account account) {
  std::function<std::optional<BrokerOutcome>()> look;
  {
    const auto self = weak.lock();
    if (!self) co_return;
    if (!self->brokerWanted()) {
      self->dropBroker();
      co_return;
    }
    // A preparation already under way (an invoke beside a refresh) decides.
    if (self->broker_ || self->preparingBroker_) co_return;
    self->preparingBroker_ = true;
    look = [engine = self->engine_, role = self->role, remembered = self->brokerOutcome_] {
      return examine(engine, role, remembered);
    };
  }
  std::optional<BrokerOutcome> outcome;
  try {
    outcome = co_await platform::task::offMain(look);
  } catch (...) {
    if (auto self = weak.lock()) self->preparingBroker_ = false;
    throw;
  }
  const auto self = weak.lock();
  if (!self) co_return;
  self->preparingBroker_ = false;
  // The state may have moved while the libraries were checked.
  if (!outcome || self->closed_ || self->broker_ || !self->brokerWanted()) co_return;
  self->brokerOutcome_ = outcome;
  if (outcome->verdict != BrokerOutcome::Verdict::mask) {
    set(self->smartIntegrityFailed_, outcome->verdict == BrokerOutcome::Verdict::integrityFailed);
    co_return;
  }
  set(self->smartIntegrityFailed_, false);
  if (outcome->mask == 0) co_return;
  self->broker_ = self->engine_.makeBroker(std::move(account), outcome->mask);
  self->brokerOutcome_.reset();
}

std::optional<InternetClient::BrokerOutcome> InternetClient::examine(const InternetEngine& engine, InternetRole role,
                                                                     std::optional<BrokerOutcome> remembered) {
  if (engine.inspectionChecking()) return std::nullopt;
  auto inventory = engine.inventoryIdentity();
  if (inventory.second == 0) return std::nullopt;
  // Verifying loads both libraries: not again for the same inventory.
  if (remembered && remembered->inventory == inventory) return remembered;
  BrokerOutcome outcome{std::move(inventory)};
  std::uint16_t verified = 0;
  try {
    verified = engine.verifiedCodecMask();
  } catch (const smart::ZYLSmartError& error) {
    outcome.verdict = error.code() == "smart_payload_integrity" ? BrokerOutcome::Verdict::integrityFailed
                                                                : BrokerOutcome::Verdict::failed;
    return outcome;
  } catch (...) {
    outcome.verdict = BrokerOutcome::Verdict::failed;
    return outcome;
  }
  const bool host = role == InternetRole::host;
  const host::RuntimeCodecMatrix matrix = engine.detect(probeProfile(role), host, !host, false);
  const auto operation = host ? host::RuntimeCodecOperation::encode : host::RuntimeCodecOperation::decode;
  outcome.verdict = BrokerOutcome::Verdict::mask;
  outcome.mask = verified & matrix.flags(operation, std::nullopt, true);
  return outcome;
}

platform::MainTask<platform::Json> InternetClient::invoke(std::string method, std::string path, Json body) {
  return invokeTask(weak_from_this(),
                    Json{{"op", "invoke"}, {"method", std::move(method)}, {"path", std::move(path)}, {"body", std::move(body)}});
}

platform::MainTask<platform::Json> InternetClient::invokeTask(std::weak_ptr<InternetClient> weak, Json command) {
  const auto open = [&weak] {
    auto self = weak.lock();
    if (!self || self->closed_ || !self->fresh(platform::uptimeSeconds())) throw InternetError::authentication();
    return self;
  };
  platform::MainTask<Account> building = open()->account();
  const Account account = co_await building;
  AnswerShot shot;
  {
    const auto self = weak.lock();
    if (!self || self->closed_) throw InternetError::authentication();
    self->perform(*account, command, shot);
  }
  const std::shared_ptr<Answer> answer = co_await shot;
  if (answer->failure) std::rethrow_exception(answer->failure);
  co_return std::move(answer->value);
}

}  // namespace zyl::player
