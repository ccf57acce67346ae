#pragma once
// The application's own C-style layer over the pairing exchange. The
// exchange class is compiled in here; libzylpairing, which exports functions
// of the same names with other contracts, is only ever loaded at run time.
// These are C++ functions of their own namespace so the two layers can never
// meet in one link.
//
// A handle is one zyl_pairing::Exchange, used by one thread at a time.
// Nothing throws and nothing is logged: failures are -1 (0 for
// zyl_pairing_equal).
#include <cstddef>
#include <cstdint>

namespace zyl_pairing_exchange {

// Fills the buffer from the system's secure random source; 0 on success,
// -1 otherwise. The context is ignored.
std::int32_t random_bytes(void* context, unsigned char* buffer, std::size_t length);

// Creates an exchange for a NUL-terminated code and stores it in *handle:
// 0 on success. A null code or handle pointer returns -1 with *handle
// untouched; a failed construction stores null and returns -1.
std::int32_t zyl_pairing_create(std::int32_t requester, const char* code, void** handle);

// Null is allowed. Wipes the shared secret.
void zyl_pairing_destroy(void* handle);

// This side's next message. A null handle, destination or length pointer
// returns -1 before the exchange is touched, so the round is kept; a message
// longer than the capacity returns -1 with the round used up.
std::int32_t zyl_pairing_write(void* handle, std::uint8_t* destination, std::size_t capacity, std::size_t* length);

// The peer's next message; the exchange itself bounds its length.
std::int32_t zyl_pairing_read(void* handle, const std::uint8_t* message, std::size_t length);

// Writes exactly 32 bytes: the requester's proof (requester_proof != 0) or
// the target's. Texts are NUL-terminated, always requester first.
std::int32_t zyl_pairing_proof(void* handle, std::int32_t requester_proof, const char* requester_key,
                               const char* target_key, const char* requester_id, const char* target_id,
                               std::uint8_t* destination);

// 1 when both pointers are non-null and the 32 bytes behind them are equal,
// compared in constant time; 0 otherwise.
std::int32_t zyl_pairing_equal(const std::uint8_t* first, const std::uint8_t* second);

}  // namespace zyl_pairing_exchange
