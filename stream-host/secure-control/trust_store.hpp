#pragma once
// The fingerprints of the receivers the host paired with by code, kept in
// one keychain generic-password item as a JSON object of texts:
// "device:<identifier>" → the fingerprint that device presented, and
// "peer:<address>" → the fingerprint last accepted at that address, so the
// next connection to the address can be pinned before the peer says who it
// is. A device keeps its first key: another one is refused, never stored.
//
// Not the shared core's trust store, nor the local access store.
//
// Every public operation holds the store's lock for its whole duration, so
// a read-modify-write is atomic within the process (other processes are not
// coordinated). Callable from any thread.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/keychain.hpp"

namespace zyl::host {

class ZYLTrustStore {
 public:
  using Pins = std::map<std::string, std::string>;

  // The keychain service and account of the item.
  static const std::string& service();
  static constexpr std::string_view kAccount = "trusted-devices-v1";

  // The process-wide store, on the default keychain.
  static ZYLTrustStore& shared();

  explicit ZYLTrustStore(platform::Keychain keychain = platform::Keychain());
  ZYLTrustStore(const ZYLTrustStore&) = delete;
  ZYLTrustStore& operator=(const ZYLTrustStore&) = delete;

  // The fingerprint pinned to `address`; none also when the item cannot be
  // read.
  std::optional<std::string> fingerprint(std::string_view address);

  // Pins the device and the address to `fingerprint` after a pairing. With
  // a `generation` snapshot that is no longer current: accessRevoked before
  // any keychain access. A device pinned to another fingerprint:
  // identityChanged, nothing written. Write failures:
  // unavailable("Gagal menyimpan trust perangkat") or
  // unavailable("Gagal memperbarui trust perangkat"); a text that cannot be
  // encoded as JSON fails with the encoder's error.
  void authorize(std::string_view identity, std::string_view fingerprint, std::string_view address,
                 std::optional<std::uint64_t> generation);

  // The revocation generation: snapshot it before a long operation and hand
  // it back to authorize. The store never advances it itself.
  std::uint64_t generation() const;

 private:
  // Both expect lock_ to be held.
  Pins load() const;
  void save(const Pins& pins) const;

  mutable std::mutex lock_;
  platform::Keychain keychain_;
  std::uint64_t generation_ = 0;
};

}  // namespace zyl::host
