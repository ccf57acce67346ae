#pragma once
// One stream's media key in use on the player: an AES-128-GCM context per
// lane (the video loop's opening, the audio loop's opening, the feedback
// sealing), each behind its own lock so the lanes never wait for each other.
// wipe() erases the key and every key schedule at once, whichever threads
// used them; every later call fails as a missing key does. The stream's
// owner wipes it when the stream stops, so a media key lives no longer than
// its stream.
//
// Shared ownership (create()); every method may be called from any thread.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "stream-core/security/media_seal_core.hpp"

namespace zyl::core {

class ZYLMediaKeyring {
  struct Passkey {
    explicit Passkey() = default;
  };

 public:
  enum class Lane { video, audio, feedback };

  // Throws AESGCMError::incorrectKeySize unless the key has 16 bytes, and
  // cipherFailure when the library cannot make a context.
  static std::shared_ptr<ZYLMediaKeyring> create(std::span<const std::uint8_t> key);
  ZYLMediaKeyring(Passkey, std::span<const std::uint8_t> key);
  ~ZYLMediaKeyring();
  ZYLMediaKeyring(const ZYLMediaKeyring&) = delete;
  ZYLMediaKeyring& operator=(const ZYLMediaKeyring&) = delete;

  // Opens a sealed datagram as ZYLPacketOpener::open does, into `plaintext`
  // (resized, emptied on failure); returns the sequence. Throws
  // ZYLProtocolError::invalidMediaDatagram for bad framing,
  // AESGCMError::authenticationFailure when the tag does not verify and
  // AESGCMError::incorrectKeySize once wiped.
  std::uint64_t open(Lane lane, std::span<const std::uint8_t> datagram, std::uint8_t channel,
                     std::vector<std::uint8_t>& plaintext);
  // The same in place: the plaintext replaces the ciphertext, at bytes
  // 16 .. size - 17 of `datagram`. Nothing when the framing, the tag or the
  // key fails (the datagram's bytes are then no longer meaningful).
  struct Opened {
    std::span<std::uint8_t> plaintext;
    std::uint64_t sequence = 0;
  };
  std::optional<Opened> openInPlace(Lane lane, std::span<std::uint8_t> datagram, std::uint8_t channel) noexcept;

  // Seals as ZYLPacketSealer::seal does, into `sealed`. Throws like it, and
  // AESGCMError::incorrectKeySize once wiped.
  void seal(Lane lane, std::span<const std::uint8_t> plaintext, std::uint8_t channel, std::uint64_t sequence,
            std::vector<std::uint8_t>& sealed);

  // Final: the key and every context are erased.
  void wipe() noexcept;
  bool keyed() const noexcept { return keyed_.load(std::memory_order_acquire); }

  // Keyrings of this process that still hold a key.
  static std::size_t keyedCount() noexcept;

 private:
  struct Context {
    std::mutex lock;
    std::optional<MediaSealCore> core;
  };
  Context& context(Lane lane) { return contexts_[static_cast<std::size_t>(lane)]; }

  std::array<Context, 3> contexts_;
  std::atomic<bool> keyed_{false};
};

}  // namespace zyl::core
