#include "smart-client/library/smart_module.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include "smart-client/library/smart_session_probes.hpp"
#include "smart-client/library/tests/library_bundle.hpp"
#include "webrtc-peer/zyl_webrtc.h"

namespace zyl::smart {
namespace {

using test::Library;
using test::LibraryBundle;

std::size_t loadedObjects() {
  std::size_t count = 0;
  ::dl_iterate_phdr([](dl_phdr_info*, std::size_t, void* counter) {
    ++*static_cast<std::size_t*>(counter);
    return 0;
  }, &count);
  return count;
}

std::uint32_t livePeers(const ZYLSmartModule& module) {
  const auto count = reinterpret_cast<std::uint32_t (*)()>(::dlsym(module.api()->library, "fake_zyl_webrtc_live_peers"));
  return count == nullptr ? 0xFFFFFFFF : count();
}

TEST(SmartModule, LoadsTheVerifiedPair) {
  LibraryBundle bundle;
  bundle.installGoodPair();
  const std::size_t before = loadedObjects();
  {
    const ZYLSmartModule module;
    EXPECT_EQ(module.directory(), bundle.root() / "lib" / "zyl-stream");
    EXPECT_EQ(module.receipts(), bundle.root() / "share" / "zyl-stream" / "ZYLSmart");
    ASSERT_NE(module.api(), nullptr);
    EXPECT_EQ(module.api()->codec_mask(), 0x10Au);

    // Calls reach the loaded double.
    const char config[] = "{}";
    void* peer = module.api()->create(config, 2, zyl_webrtc_callbacks{}, zyl_webrtc_video_backend{},
                                      zyl_webrtc_decoder_backend{});
    EXPECT_EQ(livePeers(module), 1u);
    module.api()->destroy(peer);
    EXPECT_EQ(livePeers(module), 0u);

    const auto signaling = module.signaling();
    ASSERT_NE(signaling, nullptr);
    EXPECT_EQ(signaling->abi(), 2u);

    // Descriptor numbers come round again while names of earlier loads
    // stay with the loaded libraries: each load still gets its own file.
    for (int round = 0; round < 3; ++round) {
      EXPECT_TRUE(session_probes::available());
      EXPECT_TRUE(session_probes::internetAvailable());
      EXPECT_EQ(session_probes::codecMask(), 0x10A);
      EXPECT_EQ(session_probes::verifiedInternetCodecMask(), 0x10A);
    }
  }
  EXPECT_EQ(loadedObjects(), before);
  EXPECT_TRUE(session_probes::internetAvailable());
  EXPECT_EQ(loadedObjects(), before);
}

TEST(SmartModule, RefusedLibrariesLeaveNothingLoaded) {
  struct Case {
    const char* name;
    const char* webrtc;
    const char* signaling;
    bool available;
    const char* internetWord;
  };
  const Case cases[] = {
      {"wrong abi", DOUBLE_WEBRTC_ABI4, DOUBLE_SIGNALING, false, "smart_module_unavailable"},
      {"missing export", DOUBLE_WEBRTC_NO_BIND, DOUBLE_SIGNALING, false, "smart_module_unavailable"},
      {"signaling abi", DOUBLE_WEBRTC, DOUBLE_SIGNALING_ABI1, true, "signaling_unavailable"},
  };
  for (const auto& c : cases) {
    LibraryBundle bundle;
    bundle.install(Library::webrtc, c.webrtc);
    bundle.install(Library::signaling, c.signaling);
    const std::size_t before = loadedObjects();
    EXPECT_EQ(session_probes::available(), c.available) << c.name;
    EXPECT_FALSE(session_probes::internetAvailable()) << c.name;
    EXPECT_EQ(session_probes::codecMask(), c.available ? 0x10A : 0) << c.name;
    EXPECT_EQ(test::failureWord([] { session_probes::verifiedInternetCodecMask(); }), c.internetWord) << c.name;
    EXPECT_EQ(loadedObjects(), before) << c.name;
  }
}

TEST(SmartModule, MissingPieces) {
  LibraryBundle bundle;
  bundle.installGoodPair();
  std::filesystem::remove(bundle.library(Library::webrtc));
  EXPECT_FALSE(session_probes::available());
  EXPECT_EQ(session_probes::codecMask(), 0);
  EXPECT_EQ(test::failureWord([] { ZYLSmartModule module; }), "smart_payload_integrity");

  // A root that names no place: no bundle at all.
  const zyl::test::ScopedEnvironment relative("ZYL_BUNDLE_ROOT", "relative/root");
  EXPECT_EQ(test::failureWord([] { ZYLSmartModule module; }), "smart_module_unavailable");
}

TEST(SmartModule, LoadsTheImageItVerified) {
  LibraryBundle bundle;
  bundle.installGoodPair();
  // Between verification and load, the path is renamed over with a library
  // the loader would refuse (abi 4); the verified one still loads.
  ZYLSmartModuleSeams seams;
  int swaps = 0;
  seams.afterVerification = [&](const std::filesystem::path& library) {
    const auto replacement = bundle.root() / "replacement.so";
    std::filesystem::copy_file(library == bundle.library(Library::webrtc) ? DOUBLE_WEBRTC_ABI4 : DOUBLE_SIGNALING_ABI1,
                               replacement);
    std::filesystem::rename(replacement, library);
    ++swaps;
  };
  const ZYLSmartModule module(seams);
  EXPECT_EQ(module.api()->abi(), 3u);
  EXPECT_EQ(module.signaling()->abi(), 2u);
  EXPECT_EQ(swaps, 2);
  // The swapped files themselves no longer pass.
  EXPECT_EQ(test::failureWord([] { ZYLSmartModule module; }), "smart_payload_integrity");
}

}  // namespace
}  // namespace zyl::smart
