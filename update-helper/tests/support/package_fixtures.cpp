/*
 * Builds small application trees and packages for tests by running the real builder steps and then
 * damaging the result at a chosen point. writeFixtureTree lays out and seals a tree, and
 * writeFixturePackage packs what it returns. writeHostilePackage packs a good tree first to obtain
 * its signature, spoils that tree, builds the archive again over the same output and settles which
 * signature stays beside it. resignRecord edits an already sealed tree and brings its record,
 * listing and signatures back into step.
 */
#include "update-helper/tests/support/package_fixtures.hpp"

#include <unistd.h>

#include <fstream>
#include <vector>
#include <stdexcept>

#include "update-helper/bundle_listing.hpp"
#include "update-helper/digest.hpp"
#include "update-helper/key_value_text.hpp"
#include "update-helper/native.hpp"
#include "update-helper/tools/package_builder.hpp"
#include "update-helper/update_build.hpp"

namespace zyl::updates::test {
namespace {

namespace fs = std::filesystem;

// Sets the mode explicitly, so the umask has no say in it. An existing file is truncated, which
// lets the variants overwrite sealed files.
void put(const fs::path& path, const std::string& bytes, fs::perms mode = fs::perms(0644)) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  fs::permissions(path, mode);
}

}  // namespace

fs::path writeFixtureTree(const fs::path& root, PackageVariant variant, const std::string& version) {
  const auto application = root / packagePrefix();
  put(application / kBundleExecutable, "#!/bin/sh\nexit 0\n", fs::perms(0755));
  put(application / "lib/zyl-stream/libexample.so.1", "library bytes\n");
  fs::create_symlink("libexample.so.1", application / "lib/zyl-stream/libexample.so");
  put(application / "share/zyl-stream/ZYLSmart/sdk-manifest.json", "{}\n");
  // Must come before the seal: the listing stores each entry's mode, and the folders created above
  // took theirs from the umask.
  tools::normaliseModes(root);
  // The one variant spoilt before sealing, so its signatures match a record that says 9.9.9. It
  // differs from the good tree only while `version` is something else.
  tools::sealBundle(application, variant == PackageVariant::innerVersionDiffers ? "9.9.9" : version,
                    ZYL_TEST_SIGNING_KEY);

  switch (variant) {
    case PackageVariant::good:
    case PackageVariant::innerVersionDiffers:
      break;
    case PackageVariant::noRecord:
      fs::remove(application / kBundleRecord);
      break;
    case PackageVariant::unlistedFile:
      put(application / "share/zyl-stream/extra.txt", "not signed\n");
      break;
    case PackageVariant::twoFolders:
      put(application.parent_path() / "other/bin/other", "#!/bin/sh\n", fs::perms(0755));
      break;
    case PackageVariant::changedExecutable:
      // The script keeps its 17 bytes ("exit 1" for "exit 0"), so a check of the size alone would
      // not notice; the digest does.
      put(application / kBundleExecutable, "#!/bin/sh\nexit 1\n", fs::perms(0755));
      break;
    case PackageVariant::badSignature: {
      const auto signature = application / (std::string(kBundleRecord) + ".sig");
      // Opening with both in and out keeps the existing bytes; out alone would empty the file.
      std::fstream file(signature, std::ios::binary | std::ios::in | std::ios::out);
      file.seekg(8);
      // Flipping the lowest bit always yields a different byte (0x30 becomes 0x31) and leaves the
      // length alone. The read moved the position to 9, hence the second seek to 8.
      const auto byte = static_cast<char>(file.get() ^ 0x01);
      file.seekp(8);
      file.put(byte);
      // A signature shorter than nine bytes fails the read, and the stream stays failed up to this
      // check.
      if (!file) throw std::runtime_error("cannot spoil " + signature.string());
      break;
    }
  }
  return application;
}

// Needs a tree that sealBundle has sealed. A key the record lacks is added, an existing one is
// overwritten.
void resignRecord(const fs::path& application, const std::string& key, const std::string& value) {
  const auto read = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  auto record = fields(read(application / kBundleRecord));
  record[key] = value;
  put(application / kBundleRecord, encode(record));
  // The listing holds the record's size and digest.
  auto listing = parseListing(read(application / kBundleListing)).value();
  auto& entry = listing.at(std::string(kBundleRecord));
  // The new record must be on disk by now, since size and digest are taken from the file.
  entry.size = fs::file_size(application / kBundleRecord);
  entry.sha256 = digest(application / kBundleRecord);
  put(application / kBundleListing, formatListing(listing));
  // Signing comes last because signFile hashes what is on disk; a later write to either file would
  // leave its signature stale.
  tools::signFile(application / kBundleRecord, ZYL_TEST_SIGNING_KEY);
  tools::signFile(application / kBundleListing, ZYL_TEST_SIGNING_KEY);
}

const char* hostileName(Hostile hostile) {
  switch (hostile) {
    case Hostile::outsideFile: return "a file outside the prefix";
    case Hostile::controlField: return "a control field";
    case Hostile::packageName: return "another package's name";
    case Hostile::maintainerScript: return "a maintainer script";
    case Hostile::setuidFile: return "a setuid program";
    case Hostile::foreignOwner: return "files of another owner";
    case Hostile::worldWritable: return "a folder anyone may write";
    case Hostile::newLink: return "a new link";
    case Hostile::zeroBomb: return "2 GiB of zeros";
  }
  // Reached only by a value that is none of the enumerators.
  return "?";
}

const char* hostileWord(Hostile hostile) {
  // A new enumerator expects "signature" unless it is named here.
  return hostile == Hostile::outsideFile ? "package_identity" : "signature";
}

// Removes work/root at the end, so the same `work` can serve another call. writeFixturePackage
// leaves its tree standing, and a second tree on top of it fails because the link already exists.
void writeHostilePackage(const fs::path& work, Hostile hostile, bool signedByBuild, const fs::path& output) {
  const auto root = work / "root";
  const auto application = writeFixtureTree(root, PackageVariant::good);
  tools::packTree(root, kFixtureVersion, output, ZYL_TEST_SIGNING_KEY);
  const auto signature = output.string() + ".sig";
  // Kept in memory while the archive is rebuilt: these bytes belong to the good package and will
  // not match the spoilt one.
  std::ifstream in(signature, std::ios::binary);
  const std::string genuine((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  // packTree has removed its own DEBIAN folder, so the control is composed anew, with an installed
  // size of 1 KiB and no Depends.
  auto control = tools::controlText(kFixtureVersion, 1, "");
  switch (hostile) {
    case Hostile::outsideFile:
      put(root / "etc/cron.d/zyl-stream", "* * * * * root /bin/sh -c id\n");
      // Gives the new etc folders ordinary modes, leaving their place as the only oddity.
      tools::normaliseModes(root);
      break;
    case Hostile::controlField:
      control += "Replaces: less\n";
      break;
    case Hostile::packageName:
      // The first match is the Package line, which opens the text; the later mentions stay as they
      // are.
      control.replace(control.find("zyl-stream"), std::string("zyl-stream").size(), "less");
      break;
    case Hostile::maintainerScript:
      put(root / "DEBIAN/postinst", "#!/bin/sh\nexit 0\n", fs::perms(0755));
      break;
    case Hostile::setuidFile:
      fs::permissions(application / kBundleExecutable, fs::perms(04755));
      break;
    case Hostile::foreignOwner:
      break;
    case Hostile::worldWritable:
      fs::permissions(application / "lib/zyl-stream", fs::perms(0777));
      break;
    case Hostile::newLink:
      fs::create_symlink("libexample.so.1", application / "lib/zyl-stream/shadow");
      break;
    case Hostile::zeroBomb: {
      const auto zeros = application / "share/zyl-stream/zeros";
      put(zeros, "");
      // Extends the empty file to 2147483648 bytes without writing them. The 64-bit operand
      // matters, as 2 << 30 does not fit a 32-bit int.
      fs::resize_file(zeros, std::uint64_t{2} << 30);
      break;
    }
  }
  put(root / "DEBIAN/control", control);
  std::vector<std::string> line = {"/usr/bin/dpkg-deb", "--build", "-Zzstd", "-z1"};
  // With this option dpkg-deb records root as the owner whatever the disk says, which would hide
  // the owner set below.
  if (hostile != Hostile::foreignOwner) line.push_back("--root-owner-group");
  if (hostile == Hostile::foreignOwner) {
    for (const auto& entry : fs::recursive_directory_iterator(application))
      if (::lchown(entry.path().c_str(), 4242, 4242) != 0)
        throw std::runtime_error("cannot hand over " + entry.path().string());
  }
  line.push_back(root.string());
  line.push_back(output.string());
  std::string report;
  if (native::run(line, &report) != 0) throw std::runtime_error("dpkg-deb: " + report);
  fs::remove_all(root);
  if (signedByBuild) {
    // Replaces the signature packTree made for the first archive.
    tools::signFile(output, ZYL_TEST_SIGNING_KEY);
  } else {
    std::ofstream(signature, std::ios::binary | std::ios::trunc) << genuine;
  }
}

void writeFixturePackage(const fs::path& work, PackageVariant variant, const fs::path& output,
                         const std::string& version) {
  const auto root = work / "root";
  // For innerVersionDiffers the two versions part here: the tree is sealed as 9.9.9 while the
  // control below carries `version`.
  writeFixtureTree(root, variant, version);
  tools::packTree(root, version, output, ZYL_TEST_SIGNING_KEY);
}

}  // namespace zyl::updates::test
