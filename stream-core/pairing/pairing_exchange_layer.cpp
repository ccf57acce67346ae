/*
 * Wraps the exchange class in plain functions that pass an opaque handle and report status codes.
 * Creating allocates an Exchange and gives up ownership as a raw pointer; writing, reading and
 * proving cast that pointer back and advance the same object until destroying deletes it.
 * Exceptions thrown in those calls end in a catch-all and become -1.
 */
#include "stream-core/pairing/pairing_exchange_layer.hpp"

// This header of Mbed TLS 2.28 carries no C linkage of its own.
extern "C" {
#include <mbedtls/constant_time.h>
}

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>

#include "pairing/exchange.hpp"
#include "platform/secure_random.hpp"

namespace zyl_pairing_exchange {
namespace {

using zyl_pairing::Bytes;
using zyl_pairing::Exchange;

// The length leaves out the terminating NUL. strlen needs a non-null text, so the functions below
// check their pointers first.
Bytes textBytes(const char* text) { return {reinterpret_cast<const std::uint8_t*>(text), std::strlen(text)}; }

Exchange& exchangeOf(void* handle) { return *static_cast<Exchange*>(handle); }

}  // namespace

std::int32_t random_bytes(void* /*context*/, unsigned char* buffer, std::size_t length) {
  // Tested before the buffer, so an empty request succeeds even with a null buffer.
  if (length == 0) return 0;
  if (buffer == nullptr) return -1;
  return zyl::platform::fillRandom(std::span(buffer, length)) == 0 ? 0 : -1;
}

std::int32_t zyl_pairing_create(std::int32_t requester, const char* code, void** handle) {
  if (code == nullptr || handle == nullptr) return -1;
  // release() runs only after construction has finished, so a throwing constructor leaks nothing.
  try {
    *handle = std::make_unique<Exchange>(requester != 0, textBytes(code), random_bytes, nullptr).release();
    return 0;
  } catch (...) {
    *handle = nullptr;
    return -1;
  }
}

// The temporary owner deletes the exchange on return. The caller's pointer dangles afterwards and
// must not be passed in again.
void zyl_pairing_destroy(void* handle) { std::unique_ptr<Exchange> owned(static_cast<Exchange*>(handle)); }

std::int32_t zyl_pairing_write(void* handle, std::uint8_t* destination, std::size_t capacity, std::size_t* length) {
  if (handle == nullptr || destination == nullptr || length == nullptr) return -1;
  try {
    const auto message = exchangeOf(handle).write();
    // Nothing has been stored in destination or *length yet.
    if (message.size() > capacity) return -1;
    std::ranges::copy(message, destination);
    *length = message.size();
    return 0;
  } catch (...) {
    return -1;
  }
}

std::int32_t zyl_pairing_read(void* handle, const std::uint8_t* message, std::size_t length) {
  if (handle == nullptr || message == nullptr) return -1;
  try {
    exchangeOf(handle).read(Bytes(message, length));
    return 0;
  } catch (...) {
    return -1;
  }
}

std::int32_t zyl_pairing_proof(void* handle, std::int32_t requester_proof, const char* requester_key,
                               const char* target_key, const char* requester_id, const char* target_id,
                               std::uint8_t* destination) {
  if (handle == nullptr || requester_key == nullptr || target_key == nullptr || requester_id == nullptr ||
      target_id == nullptr || destination == nullptr) {
    return -1;
  }
  try {
    const auto proof = exchangeOf(handle).proof(requester_proof != 0, textBytes(requester_key),
                                                textBytes(target_key), textBytes(requester_id),
                                                textBytes(target_id));
    std::ranges::copy(proof, destination);
    return 0;
  } catch (...) {
    return -1;
  }
}

std::int32_t zyl_pairing_equal(const std::uint8_t* first, const std::uint8_t* second) {
  if (first == nullptr || second == nullptr) return 0;
  // The comparison yields 0 for equal bytes, hence the inversion.
  return mbedtls_ct_memcmp(first, second, zyl_pairing::kProofSize) == 0 ? 1 : 0;
}

}  // namespace zyl_pairing_exchange
