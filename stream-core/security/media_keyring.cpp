/*
 * Keeps one sealing core per lane, all with the same key, and runs each open or seal on its lane's
 * core under that core's mutex. Framing and arguments are checked before the lock is taken;
 * whether the core still exists is checked under it, since another thread may wipe the keyring at
 * any moment. A process-wide counter follows keyrings from construction to wipe.
 */
#include "stream-core/security/media_keyring.hpp"

#include "stream-core/protocol/protocol_error.hpp"

namespace zyl::core {
namespace {

std::atomic<std::size_t> keyedKeyrings{0};

}  // namespace

std::shared_ptr<ZYLMediaKeyring> ZYLMediaKeyring::create(std::span<const std::uint8_t> key) {
  return std::make_shared<ZYLMediaKeyring>(Passkey{}, key);
}

ZYLMediaKeyring::ZYLMediaKeyring(Passkey, std::span<const std::uint8_t> key) {
  // A core that throws here ends the construction before the counter moves, and the destructor of
  // an unfinished object does not run, so the count stays right.
  for (auto& context : contexts_) context.core.emplace(key);
  keyed_.store(true, std::memory_order_release);
  keyedKeyrings.fetch_add(1, std::memory_order_relaxed);
}

ZYLMediaKeyring::~ZYLMediaKeyring() { wipe(); }

void ZYLMediaKeyring::wipe() noexcept {
  for (auto& context : contexts_) {
    // Waits for a datagram being opened or sealed on this lane, so a core is not destroyed while
    // in use.
    std::lock_guard guard(context.lock);
    context.core.reset();  // the core erases its key and frees (and so wipes) its schedule
  }
  // Only the call that turns the flag from true to false lowers the counter, so an explicit wipe
  // followed by the destructor's counts once.
  if (keyed_.exchange(false, std::memory_order_acq_rel)) keyedKeyrings.fetch_sub(1, std::memory_order_relaxed);
}

std::size_t ZYLMediaKeyring::keyedCount() noexcept { return keyedKeyrings.load(std::memory_order_relaxed); }

std::uint64_t ZYLMediaKeyring::open(Lane lane, std::span<const std::uint8_t> datagram, std::uint8_t channel,
                                    std::vector<std::uint8_t>& plaintext) {
  const auto sequence = sealedSequence(datagram, channel);
  if (!sequence) {
    plaintext.clear();
    throw ZYLProtocolError::invalidMediaDatagram();
  }
  Context& lanes = context(lane);
  std::lock_guard guard(lanes.lock);
  if (!lanes.core) {
    plaintext.clear();
    throw AESGCMError::incorrectKeySize();
  }
  // Resizing a reused buffer to the same size writes nothing.
  plaintext.resize(datagram.size() - kSealedOverhead);
  if (!lanes.core->open(datagram, plaintext)) {
    plaintext.clear();
    throw AESGCMError::authenticationFailure();
  }
  return *sequence;
}

std::optional<ZYLMediaKeyring::Opened> ZYLMediaKeyring::openInPlace(Lane lane, std::span<std::uint8_t> datagram,
                                                                    std::uint8_t channel) noexcept {
  const auto sequence = sealedSequence(datagram, channel);
  if (!sequence) return std::nullopt;
  Context& lanes = context(lane);
  std::lock_guard guard(lanes.lock);
  if (!lanes.core) return std::nullopt;
  // The cipher writes each plaintext byte over its own ciphertext byte.
  const auto plaintext = datagram.subspan(kSealHeaderSize, datagram.size() - kSealedOverhead);
  // For a datagram of 100 bytes the plaintext is 68 bytes long, at bytes 16 to 83; the tag behind
  // it is not overwritten.
  if (!lanes.core->open(datagram, plaintext)) return std::nullopt;
  return Opened{plaintext, *sequence};
}

void ZYLMediaKeyring::seal(Lane lane, std::span<const std::uint8_t> plaintext, std::uint8_t channel,
                           std::uint64_t sequence, std::vector<std::uint8_t>& sealed) {
  // Used sequences are not remembered here. The caller must not repeat one on the same channel
  // under the same key, because the pair makes up the GCM nonce and a repeated nonce breaks both
  // secrecy and authentication.
  if (plaintext.empty() || plaintext.size() > kSealedMaximum || !isSealChannel(channel) || sequence == 0) {
    sealed.clear();
    throw ZYLProtocolError::invalidValue();
  }
  Context& lanes = context(lane);
  std::lock_guard guard(lanes.lock);
  if (!lanes.core) {
    sealed.clear();
    throw AESGCMError::incorrectKeySize();
  }
  sealed.resize(plaintext.size() + kSealedOverhead);
  if (!lanes.core->seal(plaintext, channel, sequence, sealed)) {
    sealed.clear();
    throw AESGCMError::cipherFailure();
  }
}

}  // namespace zyl::core
