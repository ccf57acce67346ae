// The library's C layer: every failure inside becomes null or -1 here.
#include "pairing/zyl_pairing.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "pairing/exchange.hpp"

namespace {

using zyl_pairing::Bytes;
using zyl_pairing::Exchange;

// getrandom may return fewer bytes than asked, so the loop asks again for the rest: of 300 bytes
// with 256 delivered, the next call asks for 44 at offset 256. A signal that interrupts the call
// (EINTR) is retried; another error gives -1, with the buffer perhaps partly filled.
std::int32_t random_bytes(void* /*context*/, unsigned char* buffer, std::size_t length) {
  std::size_t filled = 0;
  while (filled < length) {
    const ssize_t got = getrandom(buffer + filled, length - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    filled += static_cast<std::size_t>(got);
  }
  return 0;
}

// Throws for a null handle, so it must be called inside the try block of a C function, which turns
// the exception into -1.
Exchange& exchangeOf(void* handle) {
  if (handle == nullptr) throw std::invalid_argument("Pairing exchange is closed");
  return *static_cast<Exchange*>(handle);
}

// Leaves out the terminating NUL. The text must not be null, since strlen would read through it;
// the callers check first.
Bytes textBytes(const char* text) { return {reinterpret_cast<const std::uint8_t*>(text), std::strlen(text)}; }

}  // namespace

extern "C" {

void* zyl_pairing_create(int32_t requester, const char* code) {
  if (code == nullptr) return nullptr;
  try {
    // release() hands the exchange to the caller, who owns it until zyl_pairing_destroy. If
    // construction throws, nothing is left to free.
    return std::make_unique<Exchange>(requester != 0, textBytes(code), random_bytes, nullptr).release();
  } catch (...) {
    return nullptr;
  }
}

void zyl_pairing_destroy(void* handle) { std::unique_ptr<Exchange> owned(static_cast<Exchange*>(handle)); }

int32_t zyl_pairing_write(void* handle, uint8_t* destination, size_t capacity, size_t* length) {
  try {
    const auto message = exchangeOf(handle).write();
    // Checked after write(), because the size is known only then. On -1 neither the destination
    // nor *length is touched.
    if (destination == nullptr || length == nullptr || message.size() > capacity) return -1;
    std::ranges::copy(message, destination);
    *length = message.size();
    return 0;
  } catch (...) {
    return -1;
  }
}

int32_t zyl_pairing_read(void* handle, const uint8_t* message, size_t length) {
  // Refused before the exchange is touched, so such a message does not reach its read().
  if (message == nullptr || length == 0 || length > zyl_pairing::kMaxMessageSize) return -1;
  try {
    exchangeOf(handle).read(Bytes(message, length));
    return 0;
  } catch (...) {
    return -1;
  }
}

int32_t zyl_pairing_proof(void* handle, int32_t requester_proof, const char* requester_key, const char* target_key,
                          const char* requester_id, const char* target_id, uint8_t* destination, size_t capacity,
                          size_t* length) {
  if (requester_key == nullptr || target_key == nullptr || requester_id == nullptr || target_id == nullptr) {
    return -1;
  }
  try {
    const auto proof = exchangeOf(handle).proof(requester_proof != 0, textBytes(requester_key),
                                                textBytes(target_key), textBytes(requester_id),
                                                textBytes(target_id));
    if (destination == nullptr || length == nullptr || capacity < proof.size()) return -1;
    std::ranges::copy(proof, destination);
    *length = proof.size();
    return 0;
  } catch (...) {
    return -1;
  }
}

}  // extern "C"
