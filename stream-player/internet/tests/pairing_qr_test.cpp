// The pairing code's QR symbol, read back by an independent decoder: it
// carries the code and nothing else.
#include <gtest/gtest.h>

#include <zbar.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "stream-player/internet/pairing_qr.hpp"

namespace zyl::player {
namespace {

// What the decoder reads in `qr` drawn 4 pixels a module inside a 4-module quiet zone.
std::vector<std::string> decoded(const PairingQr& qr) {
  constexpr int kScale = 4;
  constexpr int kQuiet = 4;
  // The quiet zone counts on both sides: 21 modules make (21 + 8) * 4 = 116 pixels.
  const int side = (qr.width + 2 * kQuiet) * kScale;
  // All white to begin with, so only dark modules are drawn and the quiet zone needs no step of
  // its own.
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(side * side), 255);
  // Each dark module fills a 4 by 4 block. Module (0, 0) starts at pixel (16, 16), which is index
  // 16 * 116 + 16 = 1872.
  for (int y = 0; y < qr.width; ++y)
    for (int x = 0; x < qr.width; ++x)
      if (qr.dark(x, y))
        for (int dy = 0; dy < kScale; ++dy)
          for (int dx = 0; dx < kScale; ++dx)
            grey[static_cast<std::size_t>(((y + kQuiet) * kScale + dy) * side + (x + kQuiet) * kScale + dx)] = 0;

  const std::unique_ptr<zbar::zbar_image_scanner_t, decltype(&zbar::zbar_image_scanner_destroy)> scanner(
      zbar::zbar_image_scanner_create(), &zbar::zbar_image_scanner_destroy);
  // ZBAR_NONE addresses every symbology, so this has to come before QR is enabled; the other way
  // round it would switch QR off again.
  zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
  zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
  const std::unique_ptr<zbar::zbar_image_t, decltype(&zbar::zbar_image_destroy)> image(zbar::zbar_image_create(),
                                                                                     &zbar::zbar_image_destroy);
  // Y800 is one grey byte per pixel, the layout of the buffer.
  zbar::zbar_image_set_format(image.get(), zbar_fourcc('Y', '8', '0', '0'));
  zbar::zbar_image_set_size(image.get(), static_cast<unsigned>(side), static_cast<unsigned>(side));
  // Without a cleanup handler the pixels stay owned by `grey`, which is declared before the image
  // and so outlives it.
  zbar::zbar_image_set_data(image.get(), grey.data(), grey.size(), nullptr);
  std::vector<std::string> found;
  // Zero means no symbol and a negative value an error; both give an empty result, which fails the
  // caller's comparison.
  if (zbar::zbar_scan_image(scanner.get(), image.get()) <= 0) return found;
  // The length is passed along, so stray bytes after a NUL would show too.
  for (auto* symbol = zbar::zbar_image_first_symbol(image.get()); symbol; symbol = zbar::zbar_symbol_next(symbol))
    found.emplace_back(zbar::zbar_symbol_get_data(symbol), zbar::zbar_symbol_get_data_length(symbol));
  return found;
}

TEST(PairingQrTest, TheSymbolReadsBackAsTheCodeAlone) {
  for (const std::string code : {"ABCDEFGHJK23", "ZZZZ99992222"}) {
    const auto qr = PairingQr::encode(code);
    ASSERT_TRUE(qr) << code;
    // Twelve bytes at level M fit the smallest symbol.
    EXPECT_EQ(qr->width, 21) << code;
    EXPECT_EQ(qr->modules.size(), 21u * 21u) << code;
    // Comparing whole lists also rules out a second symbol.
    EXPECT_EQ(decoded(*qr), std::vector<std::string>{code});
  }
}

TEST(PairingQrTest, NothingIsMadeOfNothing) { EXPECT_EQ(PairingQr::encode(""), std::nullopt); }

}  // namespace
}  // namespace zyl::player
