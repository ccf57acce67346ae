// Sealing and opening media datagrams against the bare AES-128-GCM cipher
// with a reused context: the physical limit of this path. After the
// interleaved repetitions it prints, per size, the ratio of the medians: the
// bare cipher's time divided by each of ours (1.0 means no overhead at all);
// the host's open is set beside the bare open of as many distinct datagrams.
#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/comparison.hpp"

#include "stream-core/security/media_keyring.hpp"
#include "stream-core/security/packet_sealer.hpp"
#include "stream-host/sender/packet_cipher.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes kKey = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f};

Bytes payload(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + 7);
  return bytes;
}

// A sealed datagram of `size` plaintext bytes on channel 1, sequence 1.
Bytes sealedDatagram(std::size_t size) { return zyl::core::ZYLPacketSealer::seal(payload(size), kKey, 1, 1); }

struct ContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_CIPHER_CTX, ContextFree>;

Context keyedContext() {
  Context context(EVP_CIPHER_CTX_new());
  EVP_CipherInit_ex(context.get(), EVP_aes_128_gcm(), nullptr, kKey.data(), nullptr, 1);
  return context;
}

void setBytes(benchmark::State& state, std::size_t size) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// The same work as a seal without any framing: nonce, 16 bytes of additional
// data, encryption and the tag.
void BM_BareSeal(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  const Bytes plaintext = payload(size);
  std::array<std::uint8_t, 16> aad{};
  std::array<std::uint8_t, 12> nonce{};
  Bytes out(size + 16);
  Context context = keyedContext();
  std::uint64_t counter = 0;
  int written = 0;
  for (auto _ : state) {
    ++counter;
    nonce[11] = static_cast<std::uint8_t>(counter);
    aad[15] = static_cast<std::uint8_t>(counter);
    EVP_CipherInit_ex(context.get(), nullptr, nullptr, nullptr, nonce.data(), 1);
    EVP_CipherUpdate(context.get(), nullptr, &written, aad.data(), static_cast<int>(aad.size()));
    EVP_CipherUpdate(context.get(), out.data(), &written, plaintext.data(), static_cast<int>(size));
    EVP_CipherFinal_ex(context.get(), out.data() + size, &written);
    EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, 16, out.data() + size);
    benchmark::DoNotOptimize(out.data());
  }
  setBytes(state, size);
}

// The same work as an open without any framing or replay window.
void BM_BareOpen(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  const Bytes sealed = sealedDatagram(size);
  benchmark::DoNotOptimize(sealed.data());
  Bytes out(size);
  std::array<std::uint8_t, 12> nonce{};
  nonce[3] = 1;
  std::copy(sealed.begin() + 8, sealed.begin() + 16, nonce.begin() + 4);
  std::array<std::uint8_t, 16> tag{};
  Context context = keyedContext();
  int written = 0;
  for (auto _ : state) {
    std::copy(sealed.end() - 16, sealed.end(), tag.begin());
    EVP_CipherInit_ex(context.get(), nullptr, nullptr, nullptr, nonce.data(), 0);
    EVP_CipherUpdate(context.get(), nullptr, &written, sealed.data(), 16);
    EVP_CipherUpdate(context.get(), out.data(), &written, sealed.data() + 16, static_cast<int>(size));
    EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, 16, tag.data());
    if (EVP_CipherFinal_ex(context.get(), tag.data(), &written) != 1) state.SkipWithError("tag did not verify");
    benchmark::DoNotOptimize(out.data());
  }
  setBytes(state, size);
}

// The bare open cycling through 4,096 distinct datagrams, the working set
// of BM_HostOpen, so that both read memory as cold.
void BM_BareOpenPool(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  const Bytes plaintext = payload(size);
  std::vector<Bytes> pool(4096);
  std::uint64_t sequence = 0;
  for (auto& datagram : pool) datagram = zyl::core::ZYLPacketSealer::seal(plaintext, kKey, 1, ++sequence);
  Bytes out(size);
  std::array<std::uint8_t, 12> nonce{};
  nonce[3] = 1;
  std::array<std::uint8_t, 16> tag{};
  Context context = keyedContext();
  int written = 0;
  std::size_t next = 0;
  for (auto _ : state) {
    const Bytes& sealed = pool[next];
    next = (next + 1) % pool.size();
    std::copy(sealed.begin() + 8, sealed.begin() + 16, nonce.begin() + 4);
    std::copy(sealed.end() - 16, sealed.end(), tag.begin());
    EVP_CipherInit_ex(context.get(), nullptr, nullptr, nullptr, nonce.data(), 0);
    EVP_CipherUpdate(context.get(), nullptr, &written, sealed.data(), 16);
    EVP_CipherUpdate(context.get(), out.data(), &written, sealed.data() + 16, static_cast<int>(size));
    EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, 16, tag.data());
    if (EVP_CipherFinal_ex(context.get(), tag.data(), &written) != 1) state.SkipWithError("tag did not verify");
    benchmark::DoNotOptimize(out.data());
  }
  setBytes(state, size);
}

// The player seals its feedback and opens its media through the stream's keyring.
void BM_PlayerSeal(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  const Bytes plaintext = payload(size);
  const auto keyring = zyl::core::ZYLMediaKeyring::create(kKey);
  Bytes sealed;
  std::uint64_t sequence = 0;
  for (auto _ : state) {
    keyring->seal(zyl::core::ZYLMediaKeyring::Lane::feedback, plaintext, 3, ++sequence, sealed);
    benchmark::DoNotOptimize(sealed.data());
  }
  setBytes(state, size);
}

void BM_PlayerOpen(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  const Bytes sealed = zyl::core::ZYLPacketSealer::seal(payload(size), kKey, 1, 1);
  const auto keyring = zyl::core::ZYLMediaKeyring::create(kKey);
  Bytes plaintext;
  for (auto _ : state) {
    benchmark::DoNotOptimize(keyring->open(zyl::core::ZYLMediaKeyring::Lane::video, sealed, 1, plaintext));
  }
  setBytes(state, size);
}

void BM_HostSeal(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  const Bytes plaintext = payload(size);
  zyl::host::ZYLPacketCipher cipher(kKey, 1);
  Bytes sealed;
  for (auto _ : state) {
    cipher.seal(plaintext, sealed);
    benchmark::DoNotOptimize(sealed.data());
  }
  setBytes(state, size);
}

// Every datagram must be new to the replay window: a pool of distinct ones is
// opened in turn, with a fresh receiving cipher (untimed) each time it runs out.
void BM_HostOpen(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  const Bytes plaintext = payload(size);
  zyl::host::ZYLPacketCipher sender(kKey, 3);
  std::vector<Bytes> pool(4096);
  for (auto& datagram : pool) datagram = sender.seal(plaintext);
  auto receiver = std::make_unique<zyl::host::ZYLPacketCipher>(kKey, 3);
  Bytes opened;
  std::size_t next = 0;
  for (auto _ : state) {
    if (next == pool.size()) {
      state.PauseTiming();
      receiver = std::make_unique<zyl::host::ZYLPacketCipher>(kKey, 3);
      next = 0;
      state.ResumeTiming();
    }
    if (!receiver->open(pool[next++], opened)) state.SkipWithError("datagram refused");
    benchmark::DoNotOptimize(opened.data());
  }
  setBytes(state, size);
}

}  // namespace

BENCHMARK(BM_BareSeal)->Arg(1200)->Arg(1400);
BENCHMARK(BM_PlayerSeal)->Arg(1200)->Arg(1400);
BENCHMARK(BM_HostSeal)->Arg(1200)->Arg(1400);
BENCHMARK(BM_BareOpen)->Arg(1200)->Arg(1400);
BENCHMARK(BM_BareOpenPool)->Arg(1200)->Arg(1400);
BENCHMARK(BM_PlayerOpen)->Arg(1200)->Arg(1400);
BENCHMARK(BM_HostOpen)->Arg(1200)->Arg(1400);

int main(int argc, char** argv) {
  std::vector<zyl::bench::Comparison> comparisons;
  for (const char* size : {"1200", "1400"}) {
    for (const auto& [ours, bare] : {std::pair{"PlayerSeal", "BareSeal"}, std::pair{"HostSeal", "BareSeal"},
                                     std::pair{"PlayerOpen", "BareOpen"}, std::pair{"HostOpen", "BareOpenPool"}}) {
      comparisons.push_back({std::string("BM_") + ours + "/" + size, std::string("BM_") + bare + "/" + size});
    }
  }
  return zyl::bench::runComparisons(argc, argv, comparisons);
}
