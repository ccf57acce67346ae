/*
 * Runs one side of a two-round password-authenticated key exchange, with each public key sent
 * alongside a Schnorr proof that the sender knows its private key. Keys leave through
 * MessageWriter and arrive through MessageReader, and prover and verifier rebuild the same hash in
 * challenge. After setup, the two round-one steps may come in either order, but both must succeed
 * before round two, and the secret needs the peer's round two. The has... flags hold that order
 * and are set only once a step has fully succeeded, so a failed step never unlocks the next.
 */
#include "pairing/ec_jpake.hpp"

#include <mbedtls/md.h>
#include <mbedtls/platform_util.h>

#include <array>
#include <string_view>

namespace zyl_pairing {
namespace {

// Each proof hashes its prover's identity: the writer uses its own, the reader the other side's. A
// side's own proof echoed back to it therefore yields a different challenge and fails.
constexpr std::string_view kClientId = "client";
constexpr std::string_view kServerId = "server";
constexpr std::size_t kUncompressedPointSize = 65;  // 04 || X || Y on P-256
// Also the length of a P-256 coordinate, which is how deriveSecret uses it.
constexpr std::size_t kScalarSize = 32;
// Extra random bytes that blind the password product against timing.
constexpr std::size_t kBlindingBytes = 16;

// Mbed TLS style: pass the first non-zero status up unchanged.
#define ZYL_CHECK(expression)                                             \
  do {                                                                    \
    if (const int status_ = (expression); status_ != 0) return status_;  \
  } while (false)

// Owns one big number, so the early returns of ZYL_CHECK still free it. A copy would share the
// limb pointer and free it twice, hence the deleted copies.
struct Mpi {
  mbedtls_mpi value;
  Mpi() { mbedtls_mpi_init(&value); }
  ~Mpi() { mbedtls_mpi_free(&value); }  // zeroises the limbs
  Mpi(const Mpi&) = delete;
  Mpi& operator=(const Mpi&) = delete;
};

// The same ownership for a curve point.
struct Point {
  mbedtls_ecp_point value;
  Point() { mbedtls_ecp_point_init(&value); }
  ~Point() { mbedtls_ecp_point_free(&value); }
  Point(const Point&) = delete;
  Point& operator=(const Point&) = delete;
};

// Appends records to a caller's buffer without ever passing its end.
class MessageWriter {
 public:
  // Borrows the buffer, which must outlive the writer. used_ moves only after a write succeeds and
  // never exceeds out_.size(), so the subtraction out_.size() - used_ cannot wrap.
  explicit MessageWriter(std::span<std::uint8_t> out) : out_(out) {}
  std::size_t size() const { return used_; }

  // The record is a length byte and the uncompressed point, 1 + 65 = 66 bytes on P-256, and the
  // returned length already counts the prefix.
  int point(const mbedtls_ecp_group& group, const mbedtls_ecp_point& point) {
    std::size_t length = 0;
    ZYL_CHECK(mbedtls_ecp_tls_write_point(&group, &point, MBEDTLS_ECP_PF_UNCOMPRESSED, &length,
                                          out_.data() + used_, out_.size() - used_));
    used_ += length;
    return 0;
  }

  // Writes three bytes: the named-curve marker and the two-byte TLS curve id.
  int curve(const mbedtls_ecp_group& group) {
    std::size_t length = 0;
    ZYL_CHECK(mbedtls_ecp_tls_write_group(&group, &length, out_.data() + used_, out_.size() - used_));
    used_ += length;
    return 0;
  }

  // 1-byte length, then the number in as few big-endian bytes as it needs.
  int scalar(const mbedtls_mpi& value) {
    // Leading zero bytes are not counted: 0x1234 goes out as 02 12 34. The record length of a
    // proof can therefore vary from run to run.
    const std::size_t length = mbedtls_mpi_size(&value);
    if (length > 255) return MBEDTLS_ERR_ECP_BAD_INPUT_DATA;
    // Checked before the length byte is stored, because that store is not bounded by Mbed TLS.
    if (out_.size() - used_ < 1 + length) return MBEDTLS_ERR_ECP_BUFFER_TOO_SMALL;
    out_[used_] = static_cast<std::uint8_t>(length);
    ZYL_CHECK(mbedtls_mpi_write_binary(&value, out_.data() + used_ + 1, length));
    used_ += 1 + length;
    return 0;
  }

 private:
  std::span<std::uint8_t> out_;
  std::size_t used_ = 0;
};

// Walks a peer's message; every read is bounded by what is left.
class MessageReader {
 public:
  // Borrows the message. next_ only moves forward: the Mbed TLS readers advance it through the
  // pointer they are given, while scalar advances it by hand.
  explicit MessageReader(std::span<const std::uint8_t> message)
      : next_(message.data()), end_(message.data() + message.size()) {}
  bool atEnd() const { return next_ == end_; }

  // A point of the group other than the point at infinity.
  int point(const mbedtls_ecp_group& group, mbedtls_ecp_point& point) {
    ZYL_CHECK(mbedtls_ecp_tls_read_point(&group, &point, &next_, remaining()));
    // Parsing alone does not show that the coordinates satisfy the curve equation;
    // mbedtls_ecp_check_pubkey does. Later steps multiply these points by private keys and rely on
    // that having been settled here.
    if (mbedtls_ecp_is_zero(&point)) return MBEDTLS_ERR_ECP_INVALID_KEY;
    return mbedtls_ecp_check_pubkey(&group, &point);
  }

  // Only parses the id; readRoundTwo decides whether it is the expected curve.
  int curve(mbedtls_ecp_group_id& id) { return mbedtls_ecp_tls_read_group_id(&id, &next_, remaining()); }

  int scalar(mbedtls_mpi& value) {
    if (remaining() < 1) return MBEDTLS_ERR_ECP_BAD_INPUT_DATA;
    const std::size_t length = *next_;
    // The length byte counts towards what must be left: with 3 bytes remaining, a length of 2
    // passes and a length of 3 is refused.
    if (length == 0 || remaining() < 1 + length) return MBEDTLS_ERR_ECP_BAD_INPUT_DATA;
    ZYL_CHECK(mbedtls_mpi_read_binary(&value, next_ + 1, length));
    next_ += 1 + length;
    return 0;
  }

 private:
  std::size_t remaining() const { return static_cast<std::size_t>(end_ - next_); }

  const unsigned char* next_;
  const unsigned char* end_;
};

// The proof's challenge: SHA-256 over the length-prefixed G, V, X and the
// prover's identity, read as a number and reduced mod n.
int challenge(const mbedtls_ecp_group& group, const mbedtls_ecp_point& generator,
              const mbedtls_ecp_point& commitment, const mbedtls_ecp_point& key, std::string_view id,
              mbedtls_mpi& h) {
  // Sized for the largest input: 3 · (4 + 65) + 4 + 6 = 217 bytes. Both identities are six
  // characters long, so either fits; a longer one would need a larger array.
  std::array<std::uint8_t, 3 * (4 + kUncompressedPointSize) + 4 + kServerId.size()> input{};
  std::size_t used = 0;
  const auto putLength = [&](std::size_t length) {
    input[used++] = static_cast<std::uint8_t>(length >> 24);
    input[used++] = static_cast<std::uint8_t>(length >> 16);
    input[used++] = static_cast<std::uint8_t>(length >> 8);
    input[used++] = static_cast<std::uint8_t>(length);
  };
  for (const mbedtls_ecp_point* point : {&generator, &commitment, &key}) {
    std::size_t length = 0;
    // The point goes in four bytes ahead because its length is not known yet; putLength then fills
    // the gap. For the first point the length lands in bytes 0 to 3, the point in 4 to 68, and
    // used ends at 69.
    ZYL_CHECK(mbedtls_ecp_point_write_binary(&group, point, MBEDTLS_ECP_PF_UNCOMPRESSED, &length,
                                             input.data() + used + 4, kUncompressedPointSize));
    putLength(length);
    used += length;
  }
  putLength(id.size());
  for (char c : id) input[used++] = static_cast<std::uint8_t>(c);

  std::array<std::uint8_t, 32> digest{};
  ZYL_CHECK(mbedtls_md(mbedtls_md_info_from_type(MBEDTLS_MD_SHA256), input.data(), used, digest.data()));
  ZYL_CHECK(mbedtls_mpi_read_binary(&h, digest.data(), digest.size()));
  // A 256-bit digest can exceed n, so it is brought into the scalar range.
  return mbedtls_mpi_mod_mpi(&h, &h, &group.N);
}

// Schnorr proof of knowing x with X = x·G: V = v·G, r = v − x·h mod n.
int writeProof(mbedtls_ecp_group& group, const mbedtls_ecp_point& generator, const mbedtls_mpi& x,
               const mbedtls_ecp_point& key, std::string_view id, MessageWriter& writer,
               RandomFunction random, void* randomContext) {
  Mpi v, h, r;
  Point commitment;
  // v must be fresh for every proof. Two proofs sharing v under different challenges would give r1
  // − r2 = x·(h2 − h1), from which x follows.
  ZYL_CHECK(mbedtls_ecp_gen_keypair_base(&group, &generator, &v.value, &commitment.value, random,
                                         randomContext));
  ZYL_CHECK(challenge(group, generator, commitment.value, key, id, h.value));
  ZYL_CHECK(mbedtls_mpi_mul_mpi(&r.value, &x, &h.value));
  ZYL_CHECK(mbedtls_mpi_sub_mpi(&r.value, &v.value, &r.value));
  // The difference is often negative and the wire format has no sign, so it is mapped to 0..n−1.
  // With n = 13, v = 5, x = 3, h = 4: 5 − 12 = −7 becomes 6.
  ZYL_CHECK(mbedtls_mpi_mod_mpi(&r.value, &r.value, &group.N));
  ZYL_CHECK(writer.point(group, commitment.value));
  return writer.scalar(r.value);
}

// Accepts the proof only when V = r·G + h·X.
int readProof(mbedtls_ecp_group& group, const mbedtls_ecp_point& generator, const mbedtls_ecp_point& key,
              std::string_view id, MessageReader& reader) {
  Point commitment, expected;
  Mpi r, h;
  ZYL_CHECK(reader.point(group, commitment.value));
  ZYL_CHECK(reader.scalar(r.value));
  ZYL_CHECK(challenge(group, generator, commitment.value, key, id, h.value));
  // With r = v − x·h the sum is (v − x·h)·G + h·x·G = v·G. In the small example, 6 + 4·3 = 18,
  // which is 5 mod 13, the v the prover started from.
  ZYL_CHECK(mbedtls_ecp_muladd(&group, &expected.value, &r.value, &generator, &h.value, &key));
  if (mbedtls_ecp_is_zero(&expected.value) || mbedtls_ecp_point_cmp(&expected.value, &commitment.value) != 0) {
    return MBEDTLS_ERR_ECP_VERIFY_FAILED;
  }
  return 0;
}

// A fresh key pair over `generator`, written as the key followed by its proof.
int writeKeyWithProof(mbedtls_ecp_group& group, const mbedtls_ecp_point& generator, mbedtls_mpi& x,
                      mbedtls_ecp_point& key, std::string_view id, MessageWriter& writer,
                      RandomFunction random, void* randomContext) {
  // Key and proof take at most 66 + 66 + 33 = 165 bytes, so a round-one message of two such pairs
  // needs up to 330.
  ZYL_CHECK(mbedtls_ecp_gen_keypair_base(&group, &generator, &x, &key, random, randomContext));
  ZYL_CHECK(writer.point(group, key));
  return writeProof(group, generator, x, key, id, writer, random, randomContext);
}

// key is filled before its proof is checked, so callers must not use it unless this returns 0.
int readKeyWithProof(mbedtls_ecp_group& group, const mbedtls_ecp_point& generator, mbedtls_ecp_point& key,
                     std::string_view id, MessageReader& reader) {
  ZYL_CHECK(reader.point(group, key));
  return readProof(group, generator, key, id, reader);
}

// a + b + c on the curve.
int addThree(mbedtls_ecp_group& group, const mbedtls_ecp_point& a, const mbedtls_ecp_point& b,
             const mbedtls_ecp_point& c, mbedtls_ecp_point& sum) {
  Mpi one;
  Point partial;
  ZYL_CHECK(mbedtls_mpi_lset(&one.value, 1));
  // A multiply-add with both factors set to 1 serves as plain point addition.
  ZYL_CHECK(mbedtls_ecp_muladd(&group, &partial.value, &one.value, &a, &one.value, &b));
  ZYL_CHECK(mbedtls_ecp_muladd(&group, &sum, &one.value, &partial.value, &one.value, &c));
  // With infinity as generator, every key over it would be infinity too, whatever the private
  // value.
  if (mbedtls_ecp_is_zero(&sum)) return MBEDTLS_ERR_ECP_INVALID_KEY;
  return 0;
}

// x·s mod n (or its negation), computed as (x + b·n)·s so that the timing
// of the product does not follow the password or the key.
int blindedProduct(const mbedtls_ecp_group& group, const mbedtls_mpi& x, const mbedtls_mpi& s, bool negate,
                   mbedtls_mpi& product, RandomFunction random, void* randomContext) {
  Mpi blind, blinded;
  ZYL_CHECK(mbedtls_mpi_fill_random(&blind.value, kBlindingBytes, random, randomContext));
  // b·n vanishes in the reduction. With n = 13, x = 3, s = 5, b = 2: (3 + 26)·5 = 145, which is 2
  // mod 13, the same as 15 mod 13.
  ZYL_CHECK(mbedtls_mpi_mul_mpi(&blinded.value, &blind.value, &group.N));
  ZYL_CHECK(mbedtls_mpi_add_mpi(&blinded.value, &blinded.value, &x));
  ZYL_CHECK(mbedtls_mpi_mul_mpi(&product, &blinded.value, &s));
  ZYL_CHECK(mbedtls_mpi_mod_mpi(&product, &product, &group.N));
  // n − p stands for −p, so deriveSecret can subtract a point through a multiply-add. In the
  // example, 13 − 2 = 11.
  if (negate) ZYL_CHECK(mbedtls_mpi_sub_mpi(&product, &group.N, &product));
  return 0;
}

}  // namespace

// Everything is initialised before any call that can fail, so the destructor may free all members
// at whatever stage the exchange stopped.
EcJpake::EcJpake() {
  mbedtls_ecp_group_init(&group_);
  mbedtls_mpi_init(&password_);
  mbedtls_mpi_init(&ownKey1_);
  mbedtls_mpi_init(&ownKey2_);
  mbedtls_ecp_point_init(&ownPublic1_);
  mbedtls_ecp_point_init(&ownPublic2_);
  mbedtls_ecp_point_init(&peerPublic1_);
  mbedtls_ecp_point_init(&peerPublic2_);
  mbedtls_ecp_point_init(&peerRoundTwo_);
}

EcJpake::~EcJpake() {
  mbedtls_ecp_point_free(&peerRoundTwo_);
  mbedtls_ecp_point_free(&peerPublic2_);
  mbedtls_ecp_point_free(&peerPublic1_);
  mbedtls_ecp_point_free(&ownPublic2_);
  mbedtls_ecp_point_free(&ownPublic1_);
  mbedtls_mpi_free(&ownKey2_);
  mbedtls_mpi_free(&ownKey1_);
  mbedtls_mpi_free(&password_);
  mbedtls_ecp_group_free(&group_);
}

int EcJpake::setup(EcJpakeRole role, std::span<const std::uint8_t> password) {
  if (isSetUp_ || password.empty()) return MBEDTLS_ERR_ECP_BAD_INPUT_DATA;
  role_ = role;
  ZYL_CHECK(mbedtls_ecp_group_load(&group_, MBEDTLS_ECP_DP_SECP256R1));
  ZYL_CHECK(mbedtls_mpi_read_binary(&password_, password.data(), password.size()));
  // A zero password would make the round-two private key xm2·s zero as well. Reading big-endian,
  // the bytes 41 42 become 16706, and leading zero bytes do not change the value.
  if (mbedtls_mpi_cmp_int(&password_, 0) == 0) return MBEDTLS_ERR_ECP_BAD_INPUT_DATA;
  isSetUp_ = true;
  return 0;
}

int EcJpake::writeRoundOne(std::span<std::uint8_t> out, std::size_t& written, RandomFunction random,
                           void* randomContext) {
  // A second call would replace keys the peer may already hold.
  if (!isSetUp_ || hasOwnKeys_) return MBEDTLS_ERR_ECP_BAD_INPUT_DATA;
  const std::string_view ownId = role_ == EcJpakeRole::client ? kClientId : kServerId;
  MessageWriter writer(out);
  ZYL_CHECK(writeKeyWithProof(group_, group_.G, ownKey1_, ownPublic1_, ownId, writer, random, randomContext));
  ZYL_CHECK(writeKeyWithProof(group_, group_.G, ownKey2_, ownPublic2_, ownId, writer, random, randomContext));
  hasOwnKeys_ = true;
  written = writer.size();
  return 0;
}

int EcJpake::loadRoundOneKeys(std::span<const std::uint8_t> x1, std::span<const std::uint8_t> x2,
                              RandomFunction random, void* randomContext) {
  // Shares hasOwnKeys_ with writeRoundOne, so one exchange takes its keys from one source only.
  if (!isSetUp_ || hasOwnKeys_) return MBEDTLS_ERR_ECP_BAD_INPUT_DATA;
  ZYL_CHECK(mbedtls_mpi_read_binary(&ownKey1_, x1.data(), x1.size()));
  ZYL_CHECK(mbedtls_mpi_read_binary(&ownKey2_, x2.data(), x2.size()));
  // Only private keys are supplied, so the public ones are computed here. random serves to blind
  // the multiplication, not to choose keys.
  ZYL_CHECK(mbedtls_ecp_mul(&group_, &ownPublic1_, &ownKey1_, &group_.G, random, randomContext));
  ZYL_CHECK(mbedtls_ecp_mul(&group_, &ownPublic2_, &ownKey2_, &group_.G, random, randomContext));
  hasOwnKeys_ = true;
  return 0;
}

int EcJpake::readRoundOne(std::span<const std::uint8_t> message) {
  if (!isSetUp_ || hasPeerKeys_) return MBEDTLS_ERR_ECP_BAD_INPUT_DATA;
  const std::string_view peerId = role_ == EcJpakeRole::client ? kServerId : kClientId;
  MessageReader reader(message);
  ZYL_CHECK(readKeyWithProof(group_, group_.G, peerPublic1_, peerId, reader));
  ZYL_CHECK(readKeyWithProof(group_, group_.G, peerPublic2_, peerId, reader));
  // Trailing bytes are refused: the message must be exactly two keys with their proofs.
  if (!reader.atEnd()) return MBEDTLS_ERR_ECP_BAD_INPUT_DATA;
  hasPeerKeys_ = true;
  return 0;
}

int EcJpake::writeRoundTwo(std::span<std::uint8_t> out, std::size_t& written, RandomFunction random,
                           void* randomContext) {
  // The generator mixes keys from both sides, so both round-one steps must be done.
  if (!hasOwnKeys_ || !hasPeerKeys_) return MBEDTLS_ERR_ECP_BAD_INPUT_DATA;
  const std::string_view ownId = role_ == EcJpakeRole::client ? kClientId : kServerId;
  Point generator, key;
  Mpi secretKey;
  // G' = Xm1 + Xp1 + Xp2, and the key xm2·s over it.
  ZYL_CHECK(addThree(group_, ownPublic1_, peerPublic1_, peerPublic2_, generator.value));
  ZYL_CHECK(blindedProduct(group_, ownKey2_, password_, false, secretKey.value, random, randomContext));
  ZYL_CHECK(mbedtls_ecp_mul(&group_, &key.value, &secretKey.value, &generator.value, random, randomContext));

  MessageWriter writer(out);
  // The curve record goes in the server's message only; readRoundTwo expects it only as client.
  if (role_ == EcJpakeRole::server) ZYL_CHECK(writer.curve(group_));
  ZYL_CHECK(writer.point(group_, key.value));
  // The proof is made over the combined generator, with xm2·s as the secret.
  ZYL_CHECK(writeProof(group_, generator.value, secretKey.value, key.value, ownId, writer, random, randomContext));
  written = writer.size();
  return 0;
}

int EcJpake::readRoundTwo(std::span<const std::uint8_t> message) {
  if (!hasOwnKeys_ || !hasPeerKeys_ || hasPeerRoundTwo_) return MBEDTLS_ERR_ECP_BAD_INPUT_DATA;
  const std::string_view peerId = role_ == EcJpakeRole::client ? kServerId : kClientId;
  MessageReader reader(message);
  if (role_ == EcJpakeRole::client) {
    mbedtls_ecp_group_id curve = MBEDTLS_ECP_DP_NONE;
    ZYL_CHECK(reader.curve(curve));
    if (curve != group_.id) return MBEDTLS_ERR_ECP_BAD_INPUT_DATA;
  }
  // The peer proved over Xp1 + Xm1 + Xm2, seen from this side.
  Point generator;
  // Own and peer swap places here. The client writes over Xc1 + Xs1 + Xs2, and the server rebuilds
  // that sum as its own two keys plus the peer's first.
  ZYL_CHECK(addThree(group_, ownPublic1_, ownPublic2_, peerPublic1_, generator.value));
  ZYL_CHECK(readKeyWithProof(group_, generator.value, peerRoundTwo_, peerId, reader));
  if (!reader.atEnd()) return MBEDTLS_ERR_ECP_BAD_INPUT_DATA;
  hasPeerRoundTwo_ = true;
  return 0;
}

int EcJpake::deriveSecret(std::span<std::uint8_t> out, std::size_t& written, RandomFunction random,
                          void* randomContext) {
  if (!hasPeerRoundTwo_) return MBEDTLS_ERR_ECP_BAD_INPUT_DATA;
  if (out.size() < 32) return MBEDTLS_ERR_ECP_BUFFER_TOO_SMALL;
  // K = (Xp − Xp2·(xm2·s)) · xm2
  Mpi one, negatedProduct;
  Point partial, shared;
  // Since Xp = xp2·s·(xm1 + xm2 + xp1)·G, removing xp2·xm2·s·G and multiplying by xm2 leaves
  // xm2·xp2·s·(xm1 + xp1)·G, which is the same from either side. With n = 13, xm1 = 2, xm2 = 3,
  // xp1 = 4, xp2 = 5, s = 6, both reach 7. Different passwords do not cancel and raise no error
  // here; the two secrets just differ.
  ZYL_CHECK(mbedtls_mpi_lset(&one.value, 1));
  ZYL_CHECK(blindedProduct(group_, ownKey2_, password_, true, negatedProduct.value, random, randomContext));
  ZYL_CHECK(mbedtls_ecp_muladd(&group_, &partial.value, &one.value, &peerRoundTwo_, &negatedProduct.value,
                               &peerPublic2_));
  ZYL_CHECK(mbedtls_ecp_mul(&group_, &shared.value, &ownKey2_, &partial.value, random, randomContext));
  if (mbedtls_ecp_is_zero(&shared.value)) return MBEDTLS_ERR_ECP_INVALID_KEY;

  std::array<std::uint8_t, kUncompressedPointSize> encoded{};
  std::size_t length = 0;
  // The status is kept instead of returned at once, so the encoded shared point is wiped on
  // failure too.
  int status = mbedtls_ecp_point_write_binary(&group_, &shared.value, MBEDTLS_ECP_PF_UNCOMPRESSED, &length,
                                              encoded.data(), encoded.size());
  if (status == 0) {
    // Skips the leading 04 byte and hashes the 32 bytes of X; Y is left out.
    status = mbedtls_md(mbedtls_md_info_from_type(MBEDTLS_MD_SHA256), encoded.data() + 1, kScalarSize,
                        out.data());
  }
  mbedtls_platform_zeroize(encoded.data(), encoded.size());
  if (status != 0) return status;
  written = 32;
  return 0;
}

}  // namespace zyl_pairing
