/*
 * Decides whether dpkg owns an installed tree and updates such a tree by running dpkg on the
 * verified package. The query and the install build their command lines with the same helpers, so
 * a test root redirects both, while the system's root adds no option to either.
 */
#include "update-helper/install/dpkg_install.hpp"

#include <string>
#include <vector>

#include "update-helper/application_check.hpp"
#include "update-helper/failure.hpp"
#include "update-helper/native.hpp"
#include "update-helper/package.hpp"
#include "update-helper/update_build.hpp"

namespace zyl::updates {
namespace {

constexpr const char* kPackageName = "zyl-stream";

std::filesystem::path dpkgRoot() { return testDpkgRoot().value_or("/"); }

// Options that point dpkg at the test's root; none for the system's.
std::vector<std::string> rootOptions(bool withRoot) {
  const auto root = testDpkgRoot();
  if (!root) return {};
  std::vector<std::string> options;
  // With a test root of /t, dpkg gets --root=/t and --admindir=/t/var/lib/dpkg; dpkg-query gets
  // the second alone.
  if (withRoot) options.push_back("--root=" + *root);
  options.push_back("--admindir=" + native::utf8(std::filesystem::path(*root) / "var/lib/dpkg"));
  return options;
}

std::vector<std::string> command(std::vector<std::string> head, const std::vector<std::string>& options,
                                 const std::vector<std::string>& tail) {
  head.insert(head.end(), options.begin(), options.end());
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

}  // namespace

bool dpkgOwned(const InstallationPlace& place) {
  std::string status;
  const auto query = command({"/usr/bin/dpkg-query"}, rootOptions(false), {"-W", "-f=${Status}", kPackageName});
  // A registered package is not enough: a tree at another path is not dpkg's, even while the
  // package is installed.
  return native::run(query, &status) == 0 && status == "install ok installed" &&
         place.path == (dpkgRoot() / packagePrefix()).lexically_normal();
}

void dpkgInstall(const InstallationPlace& place, const Release& release) {
  const auto install = command({"/usr/bin/dpkg"}, rootOptions(true), {"--install", "--", native::utf8(package())});
  if (native::run(install) != 0) throw Failure("signature");
  // Exit status 0 does not settle it: the tree is opened afresh after dpkg ran and must pass for
  // exactly this version.
  const auto tree = openTree(place);
  if (!tree || !treeAccepted(tree.get(), release.version)) throw Failure("signature");
}

}  // namespace zyl::updates
