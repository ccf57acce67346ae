#pragma once
// EC J-PAKE over NIST P-256 with SHA-256, speaking Mbed TLS's message
// encoding (TLS ECPoint and ECSchnorrZKP records). Debian's Mbed TLS ships
// without its ecjpake module, so the exchange is built here on its EC,
// bignum and hash primitives.
//
// Every operation returns an Mbed TLS status: 0 on success, a negative
// MBEDTLS_ERR_* code otherwise. After a failure the state may be part-way;
// callers abandon the exchange. Not thread-safe: one exchange per object,
// one thread at a time. Private values are wiped when the object goes away.
#include <mbedtls/bignum.h>
#include <mbedtls/ecp.h>

#include <cstddef>
#include <cstdint>
#include <span>

namespace zyl_pairing {

// Fills the buffer with secure random bytes; 0 on success (Mbed TLS's contract).
using RandomFunction = std::int32_t (*)(void* context, unsigned char* buffer, std::size_t length);

enum class EcJpakeRole { client, server };

class EcJpake {
 public:
  EcJpake();
  ~EcJpake();
  EcJpake(const EcJpake&) = delete;
  EcJpake& operator=(const EcJpake&) = delete;

  // Chooses the side and the shared password (its bytes read as one
  // big-endian number). Must come first, once.
  int setup(EcJpakeRole role, std::span<const std::uint8_t> password);

  // Two keys with their proofs over the curve's base point.
  int writeRoundOne(std::span<std::uint8_t> out, std::size_t& written, RandomFunction random,
                    void* randomContext);
  int readRoundOne(std::span<const std::uint8_t> message);
  // One key with its proof over the combined generator; the server's message
  // starts with the curve parameters.
  int writeRoundTwo(std::span<std::uint8_t> out, std::size_t& written, RandomFunction random,
                    void* randomContext);
  int readRoundTwo(std::span<const std::uint8_t> message);
  // SHA-256 of the shared point's x coordinate: 32 bytes.
  int deriveSecret(std::span<std::uint8_t> out, std::size_t& written, RandomFunction random,
                   void* randomContext);

  // Takes fixed round-one private keys instead of writing round one, so a
  // published reference handshake can be replayed.
  int loadRoundOneKeys(std::span<const std::uint8_t> x1, std::span<const std::uint8_t> x2,
                       RandomFunction random, void* randomContext);

 private:
  mbedtls_ecp_group group_;
  EcJpakeRole role_ = EcJpakeRole::client;
  mbedtls_mpi password_;
  mbedtls_mpi ownKey1_;  // xm1
  mbedtls_mpi ownKey2_;  // xm2
  mbedtls_ecp_point ownPublic1_;  // Xm1
  mbedtls_ecp_point ownPublic2_;  // Xm2
  mbedtls_ecp_point peerPublic1_;  // Xp1
  mbedtls_ecp_point peerPublic2_;  // Xp2
  mbedtls_ecp_point peerRoundTwo_;  // Xp
  bool isSetUp_ = false;
  bool hasOwnKeys_ = false;
  bool hasPeerKeys_ = false;
  bool hasPeerRoundTwo_ = false;
};

}  // namespace zyl_pairing
