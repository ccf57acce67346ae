#pragma once
// How the build makes an update package: the application's tree signed
// with the build's key, then packed as a Debian package. The zyl-package
// target and the tests' fixtures take the same steps.
#include <filesystem>
#include <string>
#include <string_view>

namespace zyl::updates::tools {

// Writes share/zyl-stream/bundle.tsv (identifier, architecture, version)
// and bundle.sha256 (every other regular file's digest) into the tree and
// signs both with the PEM private key. Throws std::runtime_error or a
// file-system error naming what failed.
void sealBundle(const std::filesystem::path& tree, std::string_view version, const std::filesystem::path& privateKey);

// Takes group and other write permission from everything below `root`
// (links untouched), as the package's assessment requires.
void closeToOthers(const std::filesystem::path& root);

// Packs `root` (the future file-system root: root/opt/zyl-stream/…) into
// `output` as package "zyl-stream", architecture "amd64", owned by root,
// without maintainer scripts. Throws std::runtime_error when dpkg-deb fails.
void packTree(const std::filesystem::path& root, std::string_view version, const std::filesystem::path& output);

// The package's file name for a version: ZYL-Stream-Linux-<version>-amd64.deb.
std::string packageFileName(std::string_view version);

}  // namespace zyl::updates::tools
