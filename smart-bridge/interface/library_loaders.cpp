/*
 * Loads the WebRTC and signaling libraries at run time and hands each out as a table of function
 * pointers. One template does the work for both: it opens the library, fills the table by symbol
 * name, and checks the versions the library reports. Overloads chosen by table type supply the
 * names and the checks. The finished table owns its library until the matching unload call.
 */
#include <dlfcn.h>

#include <cstdint>
#include <memory>
#include <mutex>

#include "smart-bridge/interface/zyl_mac_loaders.h"

namespace {

constexpr std::uint32_t kRtcAbi = 3;
constexpr std::uint32_t kRtcContractRevision = 12;
// Both bits are required and further ones are tolerated: a library reporting 7 passes, one
// reporting 1 does not.
constexpr std::uint32_t kRtcConnectionModes = 1 | 2;
constexpr std::uint32_t kSignalingAbi = 2;

// The loader already runs loads and unloads one at a time, under a lock the
// thread checker cannot see; taking ours too shows it that a library's
// initialisers and finalisers follow what came before on other threads.
std::mutex& loader_lock() {
  // A local static is built on first use, and the language makes that safe when several threads
  // arrive together.
  static std::mutex lock;
  return lock;
}

// unique_ptr calls this only for a non-null pointer, so a failed open never reaches dlclose.
struct CloseLibrary {
  void operator()(void* library) const {
    const std::lock_guard hold(loader_lock());
    ::dlclose(library);
  }
};
using Library = std::unique_ptr<void, CloseLibrary>;

void* open_library(const char* path) {
  const std::lock_guard hold(loader_lock());
  // RTLD_NOW makes an unresolved function fail here rather than at its first call; RTLD_LOCAL
  // keeps the library's symbols from being used to resolve those of libraries loaded later.
  return ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

// The function type comes from the table's field, and dlsym cannot check it against the library.
// The slot is written only when the name is found.
template <typename Function>
bool resolve(void* library, const char* name, Function& slot) {
  void* const address = ::dlsym(library, name);
  if (address == nullptr) return false;
  slot = reinterpret_cast<Function>(address);
  return true;
}

// Names in table order; && stops at the first one missing.
bool resolve_all(void* library, zyl_mac_rtc_api& api) {
  return resolve(library, "zyl_webrtc_abi", api.abi) &&
         resolve(library, "zyl_webrtc_contract_revision", api.contract_revision) &&
         resolve(library, "zyl_webrtc_codec_mask", api.codec_mask) &&
         resolve(library, "zyl_webrtc_connection_modes", api.connection_modes) &&
         resolve(library, "zyl_webrtc_now_us", api.now_us) &&
         resolve(library, "zyl_webrtc_create", api.create) &&
         resolve(library, "zyl_webrtc_offer", api.offer) &&
         resolve(library, "zyl_webrtc_description", api.description) &&
         resolve(library, "zyl_webrtc_candidate", api.candidate) &&
         resolve(library, "zyl_webrtc_open", api.open) &&
         resolve(library, "zyl_webrtc_write", api.write) &&
         resolve(library, "zyl_webrtc_close_stream", api.close_stream) &&
         resolve(library, "zyl_webrtc_input", api.input) &&
         resolve(library, "zyl_webrtc_note_input", api.note_input) &&
         resolve(library, "zyl_webrtc_bind", api.bind) &&
         resolve(library, "zyl_webrtc_video", api.video) &&
         resolve(library, "zyl_webrtc_encoded_frame", api.encoded_frame) &&
         resolve(library, "zyl_webrtc_drop_encoded", api.drop_encoded) &&
         resolve(library, "zyl_webrtc_decoded_frame", api.decoded_frame) &&
         resolve(library, "zyl_webrtc_audio", api.audio) &&
         resolve(library, "zyl_webrtc_cancel", api.cancel) &&
         resolve(library, "zyl_webrtc_destroy", api.destroy);
}

bool resolve_all(void* library, zyl_mac_signaling_api& api) {
  return resolve(library, "zyl_signaling_abi", api.abi) &&
         resolve(library, "zyl_signaling_create", api.create) &&
         resolve(library, "zyl_signaling_send", api.send) &&
         resolve(library, "zyl_signaling_cancel", api.cancel) &&
         resolve(library, "zyl_signaling_destroy", api.destroy);
}

bool accepted(const zyl_mac_rtc_api& api) {
  // Calls through the table, so it may run only after resolve_all has succeeded. ABI and contract
  // revision must match exactly; a newer library is refused as well.
  return api.abi() == kRtcAbi && api.contract_revision() == kRtcContractRevision &&
         (api.connection_modes() & kRtcConnectionModes) == kRtcConnectionModes;
}

bool accepted(const zyl_mac_signaling_api& api) { return api.abi() == kSignalingAbi; }

// Opens, resolves and checks; the table leaves only whole, its library
// closed again on every other way out.
template <typename Api>
Api* load(const char* path) noexcept {
  try {
    // A relative path would be searched for: only an absolute one opens.
    if (path == nullptr || path[0] != '/') return nullptr;
    // Allocated before the library is opened, so running out of memory here leaves nothing to
    // close.
    auto api = std::make_unique<Api>();
    Library library(open_library(path));
    // The order matters: symbols are looked up only in an open library, and the version functions
    // are called only once all names are resolved.
    if (!library || !resolve_all(library.get(), *api) || !accepted(*api)) return nullptr;
    // From here the table owns the library, and nothing after this can fail.
    api->library = library.release();
    return api.release();
  } catch (...) {
    return nullptr;
  }
}

template <typename Api>
void unload(Api* api) noexcept {
  const std::unique_ptr<Api> owned(api);
  if (owned) {
    // Closes the library at the end of this block, before the table itself is freed. Pointers
    // copied from the table must not be called afterwards.
    const Library library(owned->library);
  }
}

}  // namespace

extern "C" {

zyl_mac_rtc_api* zyl_mac_rtc_load(const char* path) { return load<zyl_mac_rtc_api>(path); }

void zyl_mac_rtc_unload(zyl_mac_rtc_api* api) { unload(api); }

zyl_mac_signaling_api* zyl_mac_signaling_load(const char* path) { return load<zyl_mac_signaling_api>(path); }

void zyl_mac_signaling_unload(zyl_mac_signaling_api* api) { unload(api); }

}  // extern "C"
