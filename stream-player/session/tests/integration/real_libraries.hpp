#pragma once
// The WebRTC and signaling libraries this build made, with the receipts it
// wrote, installed in a bundle the test holds. The test target says where
// they are (ZYL_REAL_WEBRTC, ZYL_REAL_SIGNALING, ZYL_REAL_RECEIPTS).
#include <filesystem>

#include "smart-client/library/tests/library_bundle.hpp"

namespace zyl::test {

inline void installRealLibraries(smart::test::LibraryBundle& bundle) {
  const std::filesystem::path receipts(ZYL_REAL_RECEIPTS);
  bundle.install(smart::test::Library::webrtc, ZYL_REAL_WEBRTC, receipts / "sdk-manifest.json");
  bundle.install(smart::test::Library::signaling, ZYL_REAL_SIGNALING, receipts / "signaling-manifest.json");
}

}  // namespace zyl::test
