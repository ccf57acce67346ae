#include "update-helper/tools/package_builder.hpp"

#include <fstream>
#include <stdexcept>
#include <vector>

#include "platform/code_signature.hpp"
#include "update-helper/bundle_listing.hpp"
#include "update-helper/digest.hpp"
#include "update-helper/key_value_text.hpp"
#include "update-helper/native.hpp"
#include "update-helper/release.hpp"
#include "update-helper/update_build.hpp"

namespace zyl::updates::tools {
namespace {

namespace fs = std::filesystem;

constexpr auto kReadable = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                           fs::perms::others_read;

void writeFile(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
  fs::permissions(path, kReadable);
}

void sign(const fs::path& file, const fs::path& privateKey) {
  const auto signature = platform::signDigest(fileSha256(file), privateKey);
  writeFile(file.string() + std::string(platform::kSignatureSuffix),
            std::string_view(reinterpret_cast<const char*>(signature.data()), signature.size()));
}

}  // namespace

void sealBundle(const fs::path& tree, std::string_view version, const fs::path& privateKey) {
  const auto record = tree / kBundleRecord;
  const auto digests = tree / kBundleDigests;
  fs::create_directories(record.parent_path());
  writeFile(record, encode({{"architecture", std::string(kBundleArchitecture)},
                            {"identifier", std::string(kSigningIdentifier)},
                            {"version", std::string(version)}}));
  Listing listing;
  for (const auto& entry : treeEntries(tree))
    if (entry.type == fs::file_type::regular && !outsideListing(entry.relative))
      listing.emplace(entry.relative, digest(entry.path));
  const auto text = formatListing(listing);
  if (!parseListing(text)) throw std::runtime_error("a file name below " + tree.string() + " cannot be listed");
  writeFile(digests, text);
  sign(record, privateKey);
  sign(digests, privateKey);
}

void closeToOthers(const fs::path& root) {
  const auto close = [](const fs::path& path) {
    fs::permissions(path, fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove);
  };
  close(root);
  for (const auto& entry : treeEntries(root))
    if (entry.type != fs::file_type::symlink) close(entry.path);
}

void packTree(const fs::path& root, std::string_view version, const fs::path& output) {
  const auto control = root / "DEBIAN";
  fs::create_directories(control);
  fs::permissions(control, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  writeFile(control / "control", "Package: zyl-stream\n"
                                 "Version: " + std::string(version) + "\n"
                                 "Architecture: " + std::string(kBundleArchitecture) + "\n"
                                 // The administrator prompt; dpkg itself does not insist.
                                 "Recommends: pkexec\n"
                                 "Maintainer: ZYL Stream <packages@zyl-stream.invalid>\n"
                                 "Description: ZYL Stream\n"
                                 " Streams a computer's screen, audio and games to a player.\n");
  std::string report;
  const int status = native::run({"/usr/bin/dpkg-deb", "--build", "--root-owner-group", native::utf8(root),
                                  native::utf8(output)},
                                 &report);
  fs::remove_all(control);
  if (status != 0) throw std::runtime_error("dpkg-deb could not pack " + root.string() + ": " + report);
}

std::string packageFileName(std::string_view version) { return *packageName("linux", "amd64", version); }

}  // namespace zyl::updates::tools
