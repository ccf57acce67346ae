#include "app/tools/receipt_writer.hpp"

#include <fstream>
#include <iterator>
#include <span>
#include <stdexcept>

#include "platform/code_signature.hpp"
#include "platform/this_platform.hpp"
#include "smart-client/library/library_build.hpp"
#include "smart-client/library/smart_library_integrity.hpp"

namespace zyl::tools {
namespace {

namespace build = smart::library_build;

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
  const auto sha256 = digestBytes(smart::ZYLSmartLibraryIntegrity::payloadDigest(library));
  if (sha256.size() != 32) throw std::runtime_error("cannot sign " + library.string());
  return platform::signDigest(std::span<const std::uint8_t, 32>(sha256.data(), 32), privateKey);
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
