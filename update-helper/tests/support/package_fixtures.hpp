#pragma once
// Small application trees signed with the build's key, and packages of
// them packed the way zyl-package packs the real one: one good package and
// one for each way a package can be wrong.
#include <filesystem>
#include <string>

namespace zyl::updates::test {

enum class PackageVariant {
  good,
  innerVersionDiffers,  // signed for another version than the feed's
  noRecord,             // without share/zyl-stream/bundle.tsv
  unlistedFile,         // a file added after signing
  twoFolders,           // a second folder beside the application's
  changedExecutable,    // bin/zyl-stream changed after signing
  badSignature,         // bundle.tsv.sig spoilt
};

inline constexpr const char* kFixtureVersion = "1.4.0";

// Lays out the file-system root of a package below `root` (the application
// under the package prefix), signed for `version`, spoilt as `variant` says.
// Returns the application's folder.
std::filesystem::path writeFixtureTree(const std::filesystem::path& root, PackageVariant variant,
                                       const std::string& version = kFixtureVersion);

// writeFixtureTree into `work`, packed into `output` with dpkg-deb.
void writeFixturePackage(const std::filesystem::path& work, PackageVariant variant,
                         const std::filesystem::path& output, const std::string& version = kFixtureVersion);

// What a hostile party puts into the good package.
enum class Hostile {
  outsideFile,       // etc/cron.d/zyl-stream beside the prefix
  controlField,      // "Replaces: less" in the control
  packageName,       // "Package: less"
  maintainerScript,  // DEBIAN/postinst
  setuidFile,        // bin/zyl-stream made 04755
  foreignOwner,      // the files owned by user 4242 in the archive
  worldWritable,     // lib/zyl-stream made 0777
  newLink,           // lib/zyl-stream/shadow -> an unlisted link
  zeroBomb,          // 2 GiB of zeros in an unlisted file, packed small
};
inline constexpr Hostile kHostile[] = {Hostile::outsideFile,      Hostile::controlField, Hostile::packageName,
                                       Hostile::maintainerScript, Hostile::setuidFile,   Hostile::foreignOwner,
                                       Hostile::worldWritable,    Hostile::newLink,      Hostile::zeroBomb};
const char* hostileName(Hostile hostile);
// The word a run fails with when the build's key signed the spoilt package.
const char* hostileWord(Hostile hostile);

// The good package of kFixtureVersion spoilt as `hostile`, packed into
// `output` with <output>.sig beside it: with `signedByBuild` the build's
// key signs the spoilt bytes (so the checks behind the signature meet it),
// otherwise the good package's own signature stays beside it (what anyone
// who has the good package can do).
void writeHostilePackage(const std::filesystem::path& work, Hostile hostile, bool signedByBuild,
                         const std::filesystem::path& output);

// Rewrites the tree's bundle.tsv with `key` set to `value` and signs it
// again with the build's key (its listing too): a record the build signed
// that names something else.
void resignRecord(const std::filesystem::path& application, const std::string& key, const std::string& value);

}  // namespace zyl::updates::test
