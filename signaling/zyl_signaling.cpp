// The exported C functions: each hands over to the session and lets no
// exception out.
#include "signaling/zyl_signaling.h"

#include <memory>
#include <string_view>

#include "signaling/session.hpp"

namespace {

using zyl::internet::signaling::Signaling;

Signaling* session(void* handle) { return static_cast<Signaling*>(handle); }

}  // namespace

extern "C" {

uint32_t zyl_signaling_abi(void) { return 2; }

uint32_t zyl_signaling_contract_revision(void) { return 12; }

void* zyl_signaling_create(const char* json, uint32_t length, zyl_signaling_callbacks callbacks, void* context) {
  // A null pointer cannot back a string_view, so it is refused first; `length` bounds the text,
  // which needs no closing zero byte.
  if (json == nullptr) return nullptr;
  // Ownership passes to the C caller here and returns when zyl_signaling_destroy wraps the same
  // pointer in a unique_ptr again.
  return Signaling::create(std::string_view(json, length), callbacks, context).release();
}

int32_t zyl_signaling_send(void* handle, const char* json, uint32_t length) {
  // Null arguments get the same -1 as a refused document.
  if (handle == nullptr || json == nullptr) return -1;
  return session(handle)->submit(std::string_view(json, length));
}

void zyl_signaling_cancel(void* handle) {
  if (handle != nullptr) session(handle)->cancel();
}

void zyl_signaling_destroy(void* handle) { Signaling::destroy(std::unique_ptr<Signaling>(session(handle))); }
}
