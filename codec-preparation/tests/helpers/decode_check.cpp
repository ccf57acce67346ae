// Decodes stream files of access units, each behind a 4-byte big-endian
// length, and prints what came out: "<file>: <frames> frames <w>x<h> <FourCC>".
//   decode_check <codec 2|3|4> <width> <height> <file> [hdr]
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <vector>

#include "codec-preparation/hardware_video_decoder.hpp"

int main(int argc, char** argv) {
  if (argc < 5) {
    std::cerr << "usage: decode_check <codec 2|3|4> <width> <height> <file> [hdr]\n";
    return 64;
  }
  const auto codec = static_cast<std::uint8_t>(std::stoi(argv[1]));
  std::ifstream file(argv[4], std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // A file that cannot be opened leaves the fail bit set without the end-of-file bit. An empty
  // file passes here and ends with 0 frames and exit status 1.
  if (!file.eof() && !file) {
    std::cerr << argv[4] << ": cannot read\n";
    return 1;
  }
  // These three are captured by reference in the output callback, so they are declared before the
  // decoder and outlive it.
  std::mutex mutex;
  int frames = 0;
  zyl::platform::PixelBuffer last;
  zyl::codec::ZYLHardwareVideoDecoder decoder(
      codec, std::stoll(argv[2]), std::stoll(argv[3]), argc > 5 && std::string(argv[5]) == "hdr", false, std::nullopt,
      [&](zyl::platform::PixelBuffer picture, std::uint64_t) {
        std::lock_guard lock(mutex);
        ++frames;
        last = std::move(picture);
      });
  try {
    std::size_t offset = 0;
    std::uint64_t timestamp = 0;
    while (offset + 4 <= bytes.size()) {
      // The bytes 00 00 01 2C give 256 + 44 = 300.
      const std::size_t length = std::size_t{bytes[offset]} << 24 | std::size_t{bytes[offset + 1]} << 16 |
                                 std::size_t{bytes[offset + 2]} << 8 | bytes[offset + 3];
      offset += 4;
      // Compared with what is left instead of adding to offset; the loop condition keeps offset
      // within the size, so the subtraction cannot wrap.
      if (length > bytes.size() - offset) {
        std::cerr << argv[4] << ": truncated access unit\n";
        return 1;
      }
      decoder.decode(std::span(bytes).subspan(offset, length), timestamp);
      timestamp += 33'333;
      offset += length;
    }
    // Has to come before the summary, so that pictures still pending are in the count.
    decoder.invalidate();
  } catch (const zyl::codec::ZYLHardwareDecoderError& error) {
    std::cerr << argv[4] << ": " << error.what() << " " << error.status() << "\n";
    return 1;
  }
  std::lock_guard lock(mutex);
  std::cout << argv[4] << ": " << frames << " frames " << last.width() << "x" << last.height() << " "
            << zyl::platform::fourCCText(last.format()) << std::endl;
  // A stream that ran through without an error but gave no picture still counts as a failure.
  return frames > 0 ? 0 : 1;
}
