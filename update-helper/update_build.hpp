#pragma once
// What this build of the helper trusts: the one HTTPS origin of the release
// feed and the packages, where a package keeps the application, and how the
// application's tree is signed, and what the installation runs. Constants
// of the build; the test variant of the library (ZYL_UPDATE_TEST_HOOKS)
// also reads the origin, an authority file, a dpkg root, an account's home,
// the number of probes and a stand-in for pkexec from the environment, and
// the release build has no such code.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zyl::updates {

// "https://host[:port]", no path (ZYL_UPDATE_ORIGIN).
std::string origin();
// origin + "/updates/" + platform + "-" + architecture + ".tsv".
std::string feedAddress(std::string_view platform, std::string_view architecture);
// The only authority to trust instead of the system's; nothing in the
// release build.
std::optional<std::string> testAuthorityFile();
// A file-system root of the test's own (its package database below
// var/lib/dpkg) for the installation's dpkg runs instead of "/"; nothing in
// the release build.
std::optional<std::string> testDpkgRoot();
// Keeps the hooks' values from now on, for a run that clears its
// environment; does nothing in the release build.
void freezeTestHooks();
// The home folder that stands for the cache owner's account's in the
// administrator run; nothing in the release build.
std::optional<std::string> testAccountHome();

// How often the installation probes for the application's end, 100 ms
// apart: 1200 (a test may shorten it).
std::size_t applicationProbes();
// The administrator prompt that starts the installed helper as root:
// /usr/bin/pkexec (a test may put a stub in its place).
std::string administratorPrompt();

// The package's folder of the application, relative to the package root
// (ZYL_PACKAGE_PREFIX, "opt/zyl-stream" by default).
std::string_view packagePrefix();

// The signed description of an application tree (its identifier,
// architecture and version) and the listing of its entries, each with a
// detached signature beside it (platform/code_signature).
inline constexpr std::string_view kBundleRecord = "share/zyl-stream/bundle.tsv";
inline constexpr std::string_view kBundleListing = "share/zyl-stream/bundle.listing";
inline constexpr std::string_view kBundleExecutable = "bin/zyl-stream";
// The record's fixed values: the build's signing identifier and the
// architecture its packages carry.
inline constexpr std::string_view kSigningIdentifier = "com.zyl.stream";
inline constexpr std::string_view kBundleArchitecture = "amd64";

}  // namespace zyl::updates
