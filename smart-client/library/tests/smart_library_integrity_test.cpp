#include "smart-client/library/smart_library_integrity.hpp"

#include <elf.h>
#include <gtest/gtest.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>

#include "app/tools/receipt_writer.hpp"
#include "smart-client/library/tests/library_bundle.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::smart {
namespace {

namespace integrity = ZYLSmartLibraryIntegrity;

class SmartLibraryIntegrity : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(DOUBLE_WEBRTC, library);
    std::filesystem::copy_file(std::string(DOUBLE_WEBRTC) + ".sig", signature());
    digest = integrity::payloadDigest(library);
  }

  std::filesystem::path signature() const { return library.string() + ".sig"; }
  void sign(const std::filesystem::path& key) const {
    const auto bytes = tools::signLibrary(library, key);
    std::filesystem::remove(signature());
    test::writeFile(signature(), std::string(bytes.begin(), bytes.end()));
  }
  bool verified() const {
    try {
      integrity::verify(library, digest);
      return true;
    } catch (const integrity::Failure&) {
      return false;
    }
  }
  bool shapeRefused() const {
    try {
      integrity::payloadDigest(library);
      return false;
    } catch (const integrity::Failure&) {
      return true;
    }
  }
  void edit(const std::function<void(std::string&)>& change) const {
    auto bytes = test::readFile(library);
    change(bytes);
    std::filesystem::remove(library);
    test::writeFile(library, bytes);
  }

  zyl::test::TempFolder folder;
  std::filesystem::path library = folder.path() / "libzyl_webrtc.so";
  std::string digest;
};

TEST_F(SmartLibraryIntegrity, BuiltDoubleMatchesItsManifest) {
  const auto manifest =
      platform::parseJson(test::readFile(std::filesystem::path(DOUBLE_WEBRTC).replace_extension(".json")));
  EXPECT_EQ(manifest.at("macho_payload_sha256"), digest);
  EXPECT_EQ(digest.size(), 64u);
  EXPECT_TRUE(verified());
}

TEST_F(SmartLibraryIntegrity, AnyChangedByteFails) {
  const auto size = std::filesystem::file_size(library);
  for (const std::size_t at : {std::size_t{0}, std::size_t{100}, size / 2, size - 1}) {
    edit([&](std::string& bytes) { bytes[at] = static_cast<char>(bytes[at] ^ 0x01); });
    EXPECT_FALSE(verified()) << at;
    edit([&](std::string& bytes) { bytes[at] = static_cast<char>(bytes[at] ^ 0x01); });
  }
  EXPECT_TRUE(verified());
}

TEST_F(SmartLibraryIntegrity, ResigningChangesOnlyTheSignature) {
  const auto before = test::readFile(signature());
  sign(ZYL_TEST_SIGNING_KEY);
  EXPECT_NE(test::readFile(signature()), before);  // ECDSA signatures are randomised
  EXPECT_EQ(integrity::payloadDigest(library), digest);
  EXPECT_TRUE(verified());
}

TEST_F(SmartLibraryIntegrity, SignatureFaults) {
  // Another key: a fresh P-256 pair.
  const auto otherKey = folder.path() / "other.pem";
  {
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    ASSERT_TRUE(key);
    const std::unique_ptr<std::FILE, decltype(&std::fclose)> out(std::fopen(otherKey.c_str(), "wb"), std::fclose);
    ASSERT_EQ(PEM_write_PrivateKey(out.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr), 1);
  }
  sign(otherKey);
  EXPECT_FALSE(verified());

  sign(ZYL_TEST_SIGNING_KEY);
  edit([](std::string&) {});  // same bytes, still verified
  EXPECT_TRUE(verified());
  std::filesystem::remove(signature());
  EXPECT_FALSE(verified());
  test::writeFile(signature(), "");
  EXPECT_FALSE(verified());
}

TEST_F(SmartLibraryIntegrity, WhoMayHaveWrittenTheFile) {
  struct Case {
    mode_t mode;
    uid_t owner;
    bool accepted;
  };
  const Case cases[] = {
      {0755, ::geteuid(), true},
      {0775, ::geteuid(), false},
      {0757, ::geteuid(), false},
      {0755, 54'321, false},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(::chmod(library.c_str(), c.mode), 0);
    // Only root can hand the file to someone else.
    if (c.owner != ::geteuid() && (::geteuid() != 0 || ::chown(library.c_str(), c.owner, -1) != 0)) continue;
    EXPECT_EQ(verified(), c.accepted) << std::oct << c.mode << " " << std::dec << c.owner;
    if (c.owner != ::geteuid()) {
      ASSERT_EQ(::chown(library.c_str(), ::geteuid(), -1), 0);
    }
  }
}

TEST_F(SmartLibraryIntegrity, ShapeTable) {
  const auto header = [](std::string& bytes) -> Elf64_Ehdr* { return reinterpret_cast<Elf64_Ehdr*>(bytes.data()); };
  struct Case {
    const char* name;
    std::function<void(std::string&)> change;
  };
  const Case cases[] = {
      {"32-bit", [](std::string& b) { b[EI_CLASS] = ELFCLASS32; }},
      {"big-endian", [](std::string& b) { b[EI_DATA] = ELFDATA2MSB; }},
      {"another machine",
       [&](std::string& b) { header(b)->e_machine = header(b)->e_machine == EM_X86_64 ? EM_AARCH64 : EM_X86_64; }},
      {"executable", [&](std::string& b) { header(b)->e_type = ET_EXEC; }},
      {"relocatable", [&](std::string& b) { header(b)->e_type = ET_REL; }},
      {"truncated section table", [&](std::string& b) { b.resize(header(b)->e_shoff + sizeof(Elf64_Shdr) / 2); }},
      {"program table past the end", [&](std::string& b) { header(b)->e_phoff = b.size(); }},
      {"section count past the end", [&](std::string& b) { header(b)->e_shnum = 0xFFFF; }},
      {"not ELF", [](std::string& b) { b.assign(4096, 'x'); }},
      {"63 bytes", [](std::string& b) { b.resize(63); }},
  };
  const auto original = test::readFile(library);
  for (const auto& c : cases) {
    edit([&](std::string& bytes) {
      bytes = original;
      c.change(bytes);
    });
    EXPECT_TRUE(shapeRefused()) << c.name;
    EXPECT_FALSE(verified()) << c.name;
  }
}

TEST_F(SmartLibraryIntegrity, LinkToAValidLibraryFails) {
  const auto link = folder.path() / "linked.so";
  std::filesystem::create_symlink(library, link);
  std::filesystem::copy_file(signature(), link.string() + ".sig");
  EXPECT_THROW(integrity::payloadDigest(link), integrity::Failure);
  EXPECT_THROW(integrity::verify(link, digest), integrity::Failure);
}

TEST_F(SmartLibraryIntegrity, MissingFileIsThePlatformsError) {
  EXPECT_THROW(integrity::payloadDigest(folder.path() / "absent.so"), std::system_error);
  EXPECT_THROW(integrity::verify(library, std::nullopt), integrity::Failure);
  EXPECT_THROW(integrity::verify(library, digest.substr(1)), integrity::Failure);
}

}  // namespace
}  // namespace zyl::smart
