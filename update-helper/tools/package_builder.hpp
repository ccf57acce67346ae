#pragma once
// How the build makes an update package: the application's tree with its
// modes normalised, listed and signed with the build's key, then packed as
// a Debian package that is signed whole. The zyl-package target and the
// tests' fixtures take the same steps.
#include <filesystem>
#include <string>
#include <string_view>

namespace zyl::updates::tools {

// Gives every folder below `root` (and `root`) mode 0755 and every regular
// file 0755 when its owner may run it, else 0644; links stay as they are.
// Throws a file-system error, or std::runtime_error for an entry that is
// neither a folder, a file nor a link.
void normaliseModes(const std::filesystem::path& root);

// Writes share/zyl-stream/bundle.tsv (identifier, architecture, version)
// and bundle.listing (every other entry's type, mode, size and digest or
// link target) into the tree and signs both with the PEM private key.
// Throws std::runtime_error for a mode the listing cannot hold, a link
// that leaves its folder or a name it cannot list, or a file-system error.
void sealBundle(const std::filesystem::path& tree, std::string_view version, const std::filesystem::path& privateKey);

// The control the package carries, as the helper accepts it: package
// "zyl-stream", the version, architecture "amd64", the size installed in
// KiB and, when not empty, `depends` as its Depends field.
std::string controlText(std::string_view version, std::uint64_t installedKib, std::string_view depends);

// Packs `root` (the future file-system root: root/opt/zyl-stream/…) into
// `output`, owned by root, without maintainer scripts, and writes the
// detached signature of the whole file beside it (<output>.sig). Throws
// std::runtime_error when dpkg-deb or the signing fails.
void packTree(const std::filesystem::path& root, std::string_view version, const std::filesystem::path& output,
              const std::filesystem::path& privateKey, std::string_view depends = {});

// <file>.sig: the signature of the file's SHA-256 with the PEM private key.
void signFile(const std::filesystem::path& file, const std::filesystem::path& privateKey);

// The package's file name for a version: ZYL-Stream-Linux-<version>-amd64.deb.
std::string packageFileName(std::string_view version);

}  // namespace zyl::updates::tools
