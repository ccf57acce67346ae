/*
 * Checks that artworkIsImage and decodeArtwork agree on which bytes are a picture. The helpers
 * build the inputs in memory: encoded turns a QImage into file bytes, and hugeDeclaredPng patches
 * the header of a small PNG. The tests pass these bytes to both functions, compare one case with
 * Qt's own reader, and repeat the check from several threads.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "stream-ui/screens/artwork_image.hpp"

namespace zyl::ui {
namespace {

std::vector<std::uint8_t> encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return {bytes.begin(), bytes.end()};
}

// Bitwise CRC-32 in the reflected form PNG uses. The mask 0u - (crc & 1u) is all ones when the low
// bit is set and zero otherwise, so the polynomial is applied without a branch.
std::uint32_t crc32(const std::uint8_t* data, std::size_t length) {
  std::uint32_t crc = 0xffffffffu;
  for (std::size_t index = 0; index < length; ++index) {
    crc ^= data[index];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void putBigEndian(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int index = 0; index < 4; ++index) bytes[at + index] = static_cast<std::uint8_t>(value >> (24 - 8 * index));
}

// A real 1 × 1 PNG whose header, checksum mended, declares 65,535 × 65,535.
std::vector<std::uint8_t> hugeDeclaredPng() {
  QImage pixel(1, 1, QImage::Format_ARGB32);
  pixel.fill(Qt::white);
  auto bytes = encoded(pixel, "PNG");
  // Signature (8), then IHDR: length (4), type (4), width, height, ..., CRC.
  constexpr std::size_t kType = 12;
  putBigEndian(bytes, 16, 65535);
  putBigEndian(bytes, 20, 65535);
  // The checksum covers the type and 13 data bytes, 4 + 13 = 17, at offsets 12 to 28, so it is
  // stored at 29. It must be computed after both sizes are written.
  putBigEndian(bytes, 29, crc32(bytes.data() + kType, 17));
  return bytes;
}

TEST(ArtworkImage, RealPicturesPassAndEverythingElseFails) {
  QImage pixel(1, 1, QImage::Format_ARGB32);
  pixel.fill(Qt::red);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool image;
  };
  const std::vector<std::uint8_t> png = encoded(pixel, "PNG");
  // The cut at 33 bytes keeps the signature and one whole IHDR chunk, 8 + 4 + 4 + 13 + 4, so a
  // size is declared but no pixel data follows.
  const Case cases[] = {
      {"1x1 PNG", png, true},
      {"JPEG", encoded(QImage(8, 8, QImage::Format_RGB32), "JPEG"), true},
      {"garbage", {0x13, 0x37, 0x00, 0xff, 0x42, 0x42, 0x42, 0x42}, false},
      {"empty", {}, false},
      {"PNG cut after its header", std::vector<std::uint8_t>(png.begin(), png.begin() + 33), false},
      {"65,535 x 65,535 declared", hugeDeclaredPng(), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(artworkIsImage(c.bytes), c.image) << c.name;
    EXPECT_EQ(!decodeArtwork(c.bytes).isNull(), c.image) << c.name;
  }
}

TEST(ArtworkImage, AHugeDeclaredSizeIsRefusedByTheLimitNotByItsHeader) {
  const auto bytes = hugeDeclaredPng();
  EXPECT_TRUE(decodeArtwork(bytes).isNull());
  // The header itself reads well: it is the allocation limit that refuses.
  QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  EXPECT_TRUE(reader.canRead());
  EXPECT_EQ(reader.size(), QSize(65535, 65535));
  EXPECT_EQ(QImageReader::allocationLimit(), kArtworkAllocationLimitMegabytes);
}

// The coordinator checks fetched bytes off the main queue, several at once.
TEST(ArtworkImage, ChecksRunOnManyThreadsAtOnce) {
  QImage cover(64, 24, QImage::Format_ARGB32);
  cover.fill(Qt::blue);
  const auto png = encoded(cover, "PNG");
  const auto huge = hugeDeclaredPng();
  // Four threads share this count, so it is atomic. They capture the buffers by reference and must
  // be joined before these locals go.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int index = 0; index < 4; ++index) {
    threads.emplace_back([&] {
      for (int round = 0; round < 20; ++round) {
        if (!artworkIsImage(png) || artworkIsImage(huge)) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace zyl::ui
