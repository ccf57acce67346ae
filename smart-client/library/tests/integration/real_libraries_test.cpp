// The real session libraries with the receipts the build wrote, verified
// and loaded by an executable linked the way the application is. With
// ZYL_BUNDLE_ROOT already set (an installed prefix), that bundle is used;
// otherwise the built files are laid out as a bundle of their own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include "smart-client/library/smart_module.hpp"
#include "smart-client/library/smart_session_probes.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::smart {
namespace {

class BuiltBundle {
 public:
  BuiltBundle() : root_("ZYL_BUNDLE_ROOT", folder_.path().string()) {
    const auto frameworks = folder_.path() / "lib" / "zyl-stream";
    const auto receipts = folder_.path() / "share" / "zyl-stream" / "ZYLSmart";
    std::filesystem::create_directories(frameworks);
    std::filesystem::create_directories(receipts);
    for (const std::filesystem::path library : {REAL_WEBRTC, REAL_SIGNALING}) {
      std::filesystem::copy_file(library, frameworks / library.filename());
      std::filesystem::copy_file(library.string() + ".sig", frameworks / (library.filename().string() + ".sig"));
    }
    for (const char* manifest : {"sdk-manifest.json", "signaling-manifest.json"})
      std::filesystem::copy_file(std::filesystem::path(REAL_RECEIPTS) / manifest, receipts / manifest);
  }

 private:
  zyl::test::TempFolder folder_;
  zyl::test::ScopedEnvironment root_;
};

TEST(RealLibraries, LoadFromTheBundle) {
  std::optional<BuiltBundle> built;
  if (std::getenv("ZYL_BUNDLE_ROOT") == nullptr) built.emplace();

  const ZYLSmartModule module;
  EXPECT_EQ(module.api()->abi(), 3u);
  EXPECT_EQ(module.api()->contract_revision(), 12u);
  const auto signaling = module.signaling();
  ASSERT_NE(signaling, nullptr);
  EXPECT_EQ(signaling->abi(), 2u);

  EXPECT_TRUE(session_probes::available());
  EXPECT_TRUE(session_probes::internetAvailable());
  EXPECT_EQ(session_probes::codecMask(), 0x10A);
  EXPECT_EQ(session_probes::verifiedInternetCodecMask(), 0x10A);
}

}  // namespace
}  // namespace zyl::smart
