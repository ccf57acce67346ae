// zyl-package-build <root> <version> <private key> <output folder>
// Run by the zyl-package target once the application is installed below
// <root>/<package prefix>: normalises the modes, signs that tree, finds
// the Debian packages its programs need and packs <root> into
// <output folder>/ZYL-Stream-Linux-<version>-amd64.deb with its signature
// beside it.
#include <cstdio>
#include <exception>
#include <filesystem>

#include "update-helper/tools/package_builder.hpp"
#include "update-helper/tools/shared_library_depends.hpp"
#include "update-helper/update_build.hpp"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: zyl-package-build <root> <version> <private key> <output folder>\n");
    return 2;
  }
  namespace tools = zyl::updates::tools;
  try {
    const std::filesystem::path root = argv[1];
    const std::filesystem::path output = std::filesystem::path(argv[4]) / tools::packageFileName(argv[2]);
    const auto tree = root / zyl::updates::packagePrefix();
    tools::normaliseModes(root);
    tools::sealBundle(tree, argv[2], argv[3]);
    tools::packTree(root, argv[2], output, argv[3], tools::sharedLibraryDepends(tree));
    std::printf("%s %ju bytes\n", output.c_str(), static_cast<std::uintmax_t>(std::filesystem::file_size(output)));
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "zyl-package-build: %s\n", failure.what());
    return 1;
  }
  return 0;
}
