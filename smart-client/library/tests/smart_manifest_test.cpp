#include "smart-client/library/smart_manifest.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <system_error>

#include "smart-client/library/library_build.hpp"
#include "smart-client/library/smart_module.hpp"
#include "smart-client/library/tests/library_bundle.hpp"

namespace zyl::smart {
namespace {

using platform::Json;
using test::Library;
using test::LibraryBundle;

class SmartManifest : public ::testing::Test {
 protected:
  void SetUp() override { bundle.installGoodPair(); }

  // The failure of a module and its signaling table from this bundle.
  std::string webrtcFailure() {
    return test::failureWord([] { ZYLSmartModule module; });
  }
  std::string signalingFailure() {
    return test::failureWord([] { ZYLSmartModule().signaling(); });
  }

  LibraryBundle bundle;
};

TEST_F(SmartManifest, WebrtcManifestTable) {
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    const char* word;
  };
  const Case cases[] = {
      {"as built", [](Json&) {}, "no failure"},
      {"other platform", [](Json& m) { m["platform"] = "macos"; }, "smart_module_receipt"},
      {"two architectures", [](Json& m) { m["architectures"].push_back(std::string(library_build::kArchitecture)); },
       "smart_module_receipt"},
      {"architecture as text",
       [](Json& m) { m["architectures"] = m["architectures"][0]; }, "smart_module_receipt"},
      {"no revision", [](Json& m) { m.erase("revision"); }, "smart_module_receipt"},
      {"other revision", [](Json& m) { m["revision"] = std::string(40, 'a'); }, "smart_module_receipt"},
      {"abi as text", [](Json& m) { m["abi"] = "3"; }, "smart_module_receipt"},
      {"abi 4", [](Json& m) { m["abi"] = 4; }, "smart_module_receipt"},
      {"abi 3.0", [](Json& m) { m["abi"] = 3.0; }, "smart_module_receipt"},
      {"Debug", [](Json& m) { m["configuration"] = "Debug"; }, "smart_module_configuration"},
      {"no configuration", [](Json& m) { m.erase("configuration"); }, "smart_module_configuration"},
      {"upper-case digest",
       [](Json& m) {
         auto digest = m["macho_payload_sha256"].get<std::string>();
         for (auto& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         m["macho_payload_sha256"] = digest;
       },
       "smart_payload_integrity"},
      {"digest as number", [](Json& m) { m["macho_payload_sha256"] = 1; }, "smart_payload_integrity"},
      {"no digest", [](Json& m) { m.erase("macho_payload_sha256"); }, "smart_payload_integrity"},
      {"unknown key", [](Json& m) { m["notes"] = "ignored"; }, "no failure"},
      {"array at the top", [](Json& m) { m = Json::array({m}); }, "smart_module_receipt"},
  };
  const Json built = bundle.readManifest(Library::webrtc);
  for (const auto& c : cases) {
    Json manifest = built;
    c.change(manifest);
    bundle.writeManifest(Library::webrtc, manifest);
    EXPECT_EQ(webrtcFailure(), c.word) << c.name;
  }
}

TEST_F(SmartManifest, SignalingManifestTable) {
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    const char* word;
  };
  const Case cases[] = {
      {"as built", [](Json&) {}, "no failure"},
      {"other platform", [](Json& m) { m["platform"] = "windows"; }, "signaling_receipt"},
      {"architecture as array", [](Json& m) { m["architecture"] = Json::array({m["architecture"]}); },
       "signaling_receipt"},
      {"abi 3", [](Json& m) { m["abi"] = 3; }, "signaling_receipt"},
      {"Debug", [](Json& m) { m["configuration"] = "Debug"; }, "signaling_configuration"},
      {"no digest", [](Json& m) { m.erase("macho_payload_sha256"); }, "smart_payload_integrity"},
  };
  const Json built = bundle.readManifest(Library::signaling);
  for (const auto& c : cases) {
    Json manifest = built;
    c.change(manifest);
    bundle.writeManifest(Library::signaling, manifest);
    EXPECT_EQ(signalingFailure(), c.word) << c.name;
  }
}

TEST_F(SmartManifest, ConfigurationIsCheckedBeforeTheLibraryIsRead) {
  Json manifest = bundle.readManifest(Library::webrtc);
  manifest["configuration"] = "Debug";
  bundle.writeManifest(Library::webrtc, manifest);
  std::filesystem::remove(bundle.library(Library::webrtc));
  test::writeFile(bundle.library(Library::webrtc), "not a library");
  EXPECT_EQ(webrtcFailure(), "smart_module_configuration");
}

TEST_F(SmartManifest, SizeIsCheckedBeforeReading) {
  const std::string built = bundle.readManifest(Library::webrtc).dump();
  struct Case {
    std::size_t size;
    bool read;
    const char* word;
  };
  const Case cases[] = {{131'072, true, "no failure"}, {131'073, false, "smart_module_receipt"}};
  for (const auto& c : cases) {
    // White space after the document keeps it the same JSON.
    bundle.writeManifestText(Library::webrtc, built + std::string(c.size - built.size(), ' '));
    bool read = false;
    ZYLSmartModuleSeams seams;
    seams.beforeManifestRead = [&](std::size_t size) {
      read = true;
      EXPECT_EQ(size, c.size);
    };
    EXPECT_EQ(test::failureWord([&] { ZYLSmartModule module(seams); }), c.word) << c.size;
    EXPECT_EQ(read, c.read) << c.size;
  }
}

TEST_F(SmartManifest, FileFaults) {
  // Empty: the receipt word, not the parser's error.
  bundle.writeManifestText(Library::signaling, "");
  EXPECT_EQ(signalingFailure(), "signaling_receipt");
  bundle.writeManifestText(Library::webrtc, "");
  EXPECT_EQ(webrtcFailure(), "smart_module_receipt");

  bundle.writeManifestText(Library::webrtc, "{\"platform\":");
  EXPECT_THROW(ZYLSmartModule(), platform::JsonError);

  std::filesystem::remove(bundle.manifest(Library::webrtc));
  try {
    ZYLSmartModule module;
    ADD_FAILURE() << "a missing manifest was taken";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
  }
}

TEST_F(SmartManifest, LinkedManifestIsRefused) {
  const std::pair<Library, const char*> cases[] = {{Library::webrtc, "smart_module_receipt"},
                                                   {Library::signaling, "signaling_receipt"}};
  for (const auto& [which, word] : cases) {
    const auto real = bundle.root() / "real-manifest.json";
    std::filesystem::rename(bundle.manifest(which), real);
    std::filesystem::create_symlink(real, bundle.manifest(which));
    EXPECT_EQ(which == Library::webrtc ? webrtcFailure() : signalingFailure(), word);
    std::filesystem::remove(bundle.manifest(which));
    std::filesystem::rename(real, bundle.manifest(which));
  }
}

}  // namespace
}  // namespace zyl::smart
