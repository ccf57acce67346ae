#include "app/tools/receipt_writer.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "platform/this_platform.hpp"
#include "smart-client/library/library_build.hpp"
#include "smart-client/library/smart_library_integrity.hpp"

namespace zyl::tools {
namespace {

namespace build = smart::library_build;

struct FreeKey {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct FreeContext {
  void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

std::vector<std::uint8_t> digestBytes(const std::string& hex) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t at = 0; at + 1 < hex.size(); at += 2)
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(at, 2), nullptr, 16)));
  return bytes;
}

void writeAtomically(const std::filesystem::path& target, const std::string& bytes) {
  auto temporary = target;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) throw std::runtime_error("cannot write " + temporary.string());
  }
  std::filesystem::rename(temporary, target);
}

}  // namespace

platform::Json libraryManifest(LibraryKind kind, const std::string& digest) {
  platform::Json manifest = platform::Json::object();
  manifest["platform"] = platform::kThisPlatform;
  if (kind == LibraryKind::webrtc) {
    manifest["architectures"] = {std::string(platform::kThisPlatform) + "-" + std::string(build::kArchitecture)};
    manifest["revision"] = build::webrtcRevision();
    manifest["abi"] = build::kWebrtcAbi;
  } else {
    manifest["architecture"] = build::kArchitecture;
    manifest["abi"] = build::kSignalingAbi;
  }
  manifest["configuration"] = build::kConfiguration;
  manifest[std::string(build::kDigestKey)] = digest;
  return manifest;
}

std::vector<std::uint8_t> signLibrary(const std::filesystem::path& library, const std::filesystem::path& privateKey) {
  const std::unique_ptr<std::FILE, CloseFile> keyFile(std::fopen(privateKey.c_str(), "rb"));
  if (!keyFile) throw std::runtime_error("cannot open the signing key " + privateKey.string());
  const std::unique_ptr<EVP_PKEY, FreeKey> key(PEM_read_PrivateKey(keyFile.get(), nullptr, nullptr, nullptr));
  if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_EC)
    throw std::runtime_error("the signing key is not an EC private key: " + privateKey.string());
  const auto sha256 = digestBytes(smart::ZYLSmartLibraryIntegrity::payloadDigest(library));
  const std::unique_ptr<EVP_PKEY_CTX, FreeContext> context(EVP_PKEY_CTX_new(key.get(), nullptr));
  std::size_t length = 0;
  if (!context || EVP_PKEY_sign_init(context.get()) != 1 ||
      EVP_PKEY_CTX_set_signature_md(context.get(), EVP_sha256()) != 1 ||
      EVP_PKEY_sign(context.get(), nullptr, &length, sha256.data(), sha256.size()) != 1)
    throw std::runtime_error("cannot sign " + library.string());
  std::vector<std::uint8_t> signature(length);
  if (EVP_PKEY_sign(context.get(), signature.data(), &length, sha256.data(), sha256.size()) != 1)
    throw std::runtime_error("cannot sign " + library.string());
  signature.resize(length);
  return signature;
}

void writeReceipts(LibraryKind kind, const std::filesystem::path& library, const std::filesystem::path& manifest,
                   const std::filesystem::path& privateKey) {
  std::string digest;
  try {
    digest = smart::ZYLSmartLibraryIntegrity::payloadDigest(library);
  } catch (const smart::ZYLSmartLibraryIntegrity::Failure&) {
    throw std::runtime_error(library.string() + " is not an ELF64 shared object of this build's machine");
  }
  const auto signature = signLibrary(library, privateKey);
  std::filesystem::create_directories(manifest.parent_path());
  writeAtomically(manifest, platform::writeJsonSorted(libraryManifest(kind, digest)) + "\n");
  writeAtomically(library.string() + std::string(build::kSignatureSuffix),
                  std::string(signature.begin(), signature.end()));
}

}  // namespace zyl::tools
