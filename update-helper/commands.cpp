/*
 * Finds out whether a newer release exists and brings its package into the cache. check() stores
 * the accepted feed as feed.tsv, which download() takes as its input, so a check must have stored
 * one before. ready.tsv marks a package that passed verify(), and a later check compares it with
 * the fresh feed to decide whether that package can still be used. Both commands record their
 * progress through state().
 */
#include "update-helper/commands.hpp"

#include <sys/stat.h>

#include <exception>
#include <filesystem>

#include "platform/code_signature.hpp"
#include "update-helper/cache_files.hpp"
#include "update-helper/digest.hpp"
#include "update-helper/failure.hpp"
#include "update-helper/fetch.hpp"
#include "update-helper/key_value_text.hpp"
#include "update-helper/numbers.hpp"
#include "update-helper/package.hpp"
#include "update-helper/settings.hpp"
#include "update-helper/state.hpp"
#include "update-helper/update_build.hpp"

namespace zyl::updates {
namespace {

constexpr long kFeedSeconds = 45;
constexpr long kPackageSeconds = 1800;
constexpr long kSignatureSeconds = 45;

std::filesystem::path inCache(const char* name) { return settings().cache / name; }

// The waiting package verified again for the release and "ready" recorded;
// false (and ready.tsv removed) when either fails.
bool stillReady(const Release& release) {
  try {
    verify(release);
    state("ready", release.version);
    return true;
  } catch (const std::exception&) {
    std::filesystem::remove(inCache("ready.tsv"));
    return false;
  }
}

}  // namespace

bool newerThanInstalled(const Release& release) {
  // Compares what version() makes of the two texts, not the texts themselves. An equal version is
  // not newer, so download() refuses it with "downgrade".
  return version(release.version) > version(settings().installed);
}

void check() {
  state("checking", "");
  const auto download = inCache("feed.download");
  fetch(feedAddress(settings().platform, settings().architecture), download, kKeyValueLimit, kFeedSeconds);
  const auto feed = read(download);
  // Parsed before the write below: when release() throws, the previous feed.tsv stays as it was.
  const auto found = release(feed, settings().platform, settings().architecture);
  write(inCache("feed.tsv"), feed);

  const auto ready = inCache("ready.tsv");
  if (!newerThanInstalled(found)) {
    std::filesystem::remove(ready);
    state("current", found.version);
    return;
  }
  // A ready.tsv that is there but cannot be read fails the check.
  if (std::filesystem::exists(std::filesystem::symlink_status(ready)) && read(ready) == feed && stillReady(found))
    return;
  state("available", found.version);
}

void download() {
  const auto found = metadata(inCache("feed.tsv"));
  // Compared again because feed.tsv comes from an earlier run, and the installed version may have
  // caught up since.
  if (!newerThanInstalled(found)) throw Failure("downgrade");
  state("downloading", found.version);

  const auto part = inCache("package.part");
  fetch(found.url, part, found.bytes, kPackageSeconds);
  // fetch() bounds the size only from above, so a shorter file gets this far. The size is compared
  // first, which spares hashing a truncated package.
  if (std::filesystem::file_size(part) != found.bytes || digest(part) != found.sha256) throw Failure("checksum");
  // The build's signature of the package, published beside it.
  const auto signaturePart = inCache("package.sig.part");
  fetch(found.url + std::string(platform::kSignatureSuffix), signaturePart, platform::kSignatureMaximum,
        kSignatureSeconds);
  (void)::chmod(part.c_str(), 0600);
  // Both downloads are complete by now, so a failed fetch leaves an earlier package and signature
  // under their final names.
  std::filesystem::rename(signaturePart, packageSignature());
  std::filesystem::rename(part, package());

  verify(found);
  // Written after verify() returned, so a package that fails there gets no new marker.
  write(inCache("ready.tsv"), read(inCache("feed.tsv")));
  state("ready", found.version);
}

}  // namespace zyl::updates
