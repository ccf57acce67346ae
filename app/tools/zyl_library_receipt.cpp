// zyl-library-receipt <webrtc|signaling> <library> <manifest> <private key>
// Run by the build after a session library links.
#include <cstdio>
#include <exception>
#include <string_view>

#include "app/tools/receipt_writer.hpp"

int main(int argc, char** argv) {
  if (argc != 5 || (std::string_view(argv[1]) != "webrtc" && std::string_view(argv[1]) != "signaling")) {
    std::fprintf(stderr, "usage: zyl-library-receipt <webrtc|signaling> <library> <manifest> <private key>\n");
    return 2;
  }
  const auto kind = std::string_view(argv[1]) == "webrtc" ? zyl::tools::LibraryKind::webrtc
                                                          : zyl::tools::LibraryKind::signaling;
  try {
    zyl::tools::writeReceipts(kind, argv[2], argv[3], argv[4]);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "zyl-library-receipt: %s\n", failure.what());
    return 1;
  }
  return 0;
}
