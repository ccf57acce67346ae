/*
 * Turns an application tree into a signed Debian package in steps that build on each other through
 * the files on disk. normaliseModes settles the modes, sealBundle writes them with sizes and
 * digests into a signed listing, and packTree adds the control, runs dpkg-deb and signs the
 * archive. A change to a listed entry after sealing makes the listing stale, so the order must
 * hold. Trees are walked without following links, and failures surface as exceptions.
 */
#include "update-helper/tools/package_builder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <vector>

#include "platform/code_signature.hpp"
#include "update-helper/bundle_listing.hpp"
#include "update-helper/digest.hpp"
#include "update-helper/key_value_text.hpp"
#include "update-helper/native.hpp"
#include "update-helper/release.hpp"
#include "update-helper/tree_at.hpp"
#include "update-helper/update_build.hpp"

namespace zyl::updates::tools {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kKib = 1024;

// Flushes before testing the stream, because a full disk may show only when the buffer is written
// out. The mode is set afterwards, whatever the umask or an older file had.
void writeFile(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
  fs::permissions(path, fs::perms(kDataMode));
}

// A tree whose last component is itself a link is refused, since openFolderAt does not follow it.
platform::UniqueFd openTree(const fs::path& tree) {
  auto folder = openFolderAt(AT_FDCWD, tree.native());
  if (!folder) throw std::runtime_error("cannot open the folder " + tree.string());
  return folder;
}

std::string linkTarget(int parent, const std::string& name, const std::string& relative) {
  std::vector<char> target(4096);
  const auto length = ::readlinkat(parent, name.c_str(), target.data(), target.size());
  // readlinkat cuts a long target without an error and adds no terminator. A result that fills the
  // buffer may therefore be cut, so 4095 bytes is the longest target accepted.
  if (length < 0 || static_cast<std::size_t>(length) == target.size())
    throw std::runtime_error("cannot read the link " + relative);
  return {target.data(), static_cast<std::size_t>(length)};
}

Listing listTree(const fs::path& tree) {
  Listing listing;
  const auto folder = openTree(tree);
  walkTree(folder.get(), [&](int parent, const std::string& name, const std::string& relative,
                             const struct stat& status) {
    // Leaves the entry out of the listing, but the walk still enters it if it is a folder.
    if (outsideListing(relative)) return true;
    ListedEntry entry;
    // Drops the file type and keeps the setuid, setgid and sticky bits with the permissions:
    // 0100755 becomes 0755.
    entry.mode = static_cast<mode_t>(status.st_mode & 07777);
    if (S_ISDIR(status.st_mode)) {
      entry.type = EntryType::folder;
    } else if (S_ISREG(status.st_mode)) {
      entry.type = EntryType::file;
      entry.size = static_cast<std::uint64_t>(status.st_size);
      entry.sha256 = digest(tree / relative);
    } else if (S_ISLNK(status.st_mode)) {
      entry.type = EntryType::link;
      // Linux does not use a link's own permissions, so a fixed 0 keeps them out of the
      // comparison.
      entry.mode = 0;
      entry.target = linkTarget(parent, name, relative);
      if (!linkTargetAccepted(entry.target))
        throw std::runtime_error("the link " + relative + " leaves its folder: " + entry.target);
    } else {
      throw std::runtime_error("neither a folder, a file nor a link: " + relative);
    }
    listing.emplace(relative, entry);
    return true;
  });
  return listing;
}

// What dpkg counts as the installed size: every file's KiB, rounded up,
// and one for every other entry.
std::uint64_t installedKib(const fs::path& root) {
  std::uint64_t kib = 0;
  const auto folder = openTree(root);
  walkTree(folder.get(), [&](int, const std::string&, const std::string& relative, const struct stat& status) {
    // DEBIAN holds package metadata that is not installed as part of the tree; false also keeps
    // the walk from entering it.
    if (relative == "DEBIAN" || relative.starts_with("DEBIAN/")) return false;
    // 1 byte counts as 1, 1024 as 1, 1025 as 2 and an empty file as 0.
    kib += S_ISREG(status.st_mode) ? (static_cast<std::uint64_t>(status.st_size) + kKib - 1) / kKib : 1;
    return true;
  });
  return kib;
}

}  // namespace

void normaliseModes(const fs::path& root) {
  // Set separately because the walk visits only what lies below `root`.
  fs::permissions(root, fs::perms(kFolderMode));
  const auto folder = openTree(root);
  walkTree(folder.get(), [](int parent, const std::string& name, const std::string& relative,
                            const struct stat& status) {
    // The owner's execute bit alone decides for a file: 0700 becomes 0755, 0640 becomes 0644.
    // Setuid and similar bits are lost, as the whole mode is replaced.
    mode_t mode = 0;
    if (S_ISDIR(status.st_mode))
      mode = kFolderMode;
    else if (S_ISREG(status.st_mode))
      mode = (status.st_mode & S_IXUSR) != 0 ? kProgramMode : kDataMode;
    else if (S_ISLNK(status.st_mode))
      return true;
    else
      throw std::runtime_error("neither a folder, a file nor a link: " + relative);
    // With flags 0 this call follows links, which is why links have returned above. A folder gets
    // its mode before the walk opens it, so one its owner could not read becomes readable in time.
    if (::fchmodat(parent, name.c_str(), mode, 0) != 0) throw std::runtime_error("cannot set the mode of " + relative);
    return true;
  });
}

// The record is written before the tree is listed so that the listing covers it, and both are
// signed once their contents are final.
void sealBundle(const fs::path& tree, std::string_view version, const fs::path& privateKey) {
  const auto record = tree / kBundleRecord;
  fs::create_directories(record.parent_path());
  writeFile(record, encode({{"architecture", std::string(kBundleArchitecture)},
                            {"identifier", std::string(kSigningIdentifier)},
                            {"version", std::string(version)}}));
  const auto listing = listTree(tree);
  const auto text = formatListing(listing);
  // Reads the text back and compares, so a name or mode the format cannot carry stops the seal
  // before anything is signed.
  const auto parsed = parseListing(text);
  if (!parsed || *parsed != listing)
    throw std::runtime_error("an entry below " + tree.string() + " cannot be listed (its name or mode)");
  writeFile(tree / kBundleListing, text);
  signFile(record, privateKey);
  signFile(tree / kBundleListing, privateKey);
}

// An empty `depends` leaves the field out altogether. The description's second line starts with a
// space, which marks it as a continuation, and the final newline lets a caller append another
// field.
std::string controlText(std::string_view version, std::uint64_t installedKib, std::string_view depends) {
  std::string text = "Package: zyl-stream\n"
                     "Version: " + std::string(version) + "\n"
                     "Architecture: " + std::string(kBundleArchitecture) + "\n"
                     "Maintainer: ZYL Stream <packages@zyl-stream.invalid>\n"
                     "Installed-Size: " + std::to_string(installedKib) + "\n";
  if (!depends.empty()) text += "Depends: " + std::string(depends) + "\n";
  // The administrator prompt; dpkg itself does not insist.
  text += "Recommends: pkexec\n"
          "Section: net\n"
          "Priority: optional\n"
          "Description: ZYL Stream\n"
          " Streams a computer's screen, audio and games to a player.\n";
  return text;
}

void packTree(const fs::path& root, std::string_view version, const fs::path& output, const fs::path& privateKey,
              std::string_view depends) {
  const auto control = root / "DEBIAN";
  fs::create_directories(control);
  fs::permissions(control, fs::perms(kFolderMode));
  writeFile(control / "control", controlText(version, installedKib(root), depends));
  std::string report;
  // The owner option records root in the archive, so the build itself need not run as root.
  const int status = native::run({"/usr/bin/dpkg-deb", "--build", "--root-owner-group", "-Zxz", native::utf8(root),
                                  native::utf8(output)},
                                 &report);
  // Removed before the status is examined, so a failed dpkg-deb run also leaves the tree without
  // its control folder.
  fs::remove_all(control);
  if (status != 0) throw std::runtime_error("dpkg-deb could not pack " + root.string() + ": " + report);
  signFile(output, privateKey);
}

// Signs the file as it is on disk now and replaces an earlier signature; after any change to the
// file it has to be called again.
void signFile(const fs::path& file, const fs::path& privateKey) {
  const auto signature = platform::signDigest(fileSha256(file), privateKey);
  writeFile(file.string() + std::string(platform::kSignatureSuffix),
            std::string_view(reinterpret_cast<const char*>(signature.data()), signature.size()));
}

std::string packageFileName(std::string_view version) { return *packageName("linux", "amd64", version); }

}  // namespace zyl::updates::tools
