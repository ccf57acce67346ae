#pragma once
// A picture in memory shared by decoder, capture, encoder and display: pixel
// format (four-character code), size, up to two planes with their strides,
// colour attachments and an HDR flag. Copies share the pixels and the
// attachments (reference counted); the memory goes back to its pool, if it
// came from one, when the last copy goes away. Not synchronised: one thread
// writes a buffer before handing it on.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zyl::platform {

using FourCC = std::uint32_t;

constexpr FourCC fourCC(const char (&code)[5]) {
  return static_cast<FourCC>(static_cast<unsigned char>(code[0])) << 24 |
         static_cast<FourCC>(static_cast<unsigned char>(code[1])) << 16 |
         static_cast<FourCC>(static_cast<unsigned char>(code[2])) << 8 |
         static_cast<FourCC>(static_cast<unsigned char>(code[3]));
}

std::string fourCCText(FourCC code);

// 8-bit 4:2:0, a luma plane and an interleaved CbCr plane, video range (NV12).
inline constexpr FourCC kPixelFormat420v = fourCC("420v");
// The same planes in full range.
inline constexpr FourCC kPixelFormat420f = fourCC("420f");
// 8-bit 4:4:4, a luma plane and an interleaved CbCr plane of full size,
// video range (NV24).
inline constexpr FourCC kPixelFormat444v = fourCC("444v");
// The same planes in full range.
inline constexpr FourCC kPixelFormat444f = fourCC("444f");
// 10-bit 4:2:0 in the high bits of 16-bit samples, two planes, video range (P010).
inline constexpr FourCC kPixelFormatX420 = fourCC("x420");
// 32-bit packed B, G, R, A.
inline constexpr FourCC kPixelFormatBGRA = fourCC("BGRA");

// Colour description as ITU-T H.273 code points, plus the HDR metadata
// blobs as the bitstreams carry them (mastering display colour volume: 24
// bytes; content light level: 4 bytes).
struct ColorAttachments {
  std::optional<int> primaries{};
  std::optional<int> transfer{};
  std::optional<int> matrix{};
  bool fullRange = false;
  std::optional<std::vector<std::uint8_t>> masteringDisplayColorVolume{};
  std::optional<std::vector<std::uint8_t>> contentLightLevel{};

  friend bool operator==(const ColorAttachments&, const ColorAttachments&) = default;
};

class PixelBufferPool;

class PixelBuffer {
 public:
  // An empty buffer (no picture).
  PixelBuffer() = default;
  // A new picture of the format and size with zeroed planes. Throws
  // std::invalid_argument for an unknown format or a size out of range.
  static PixelBuffer create(FourCC format, int width, int height);

  explicit operator bool() const { return storage_ != nullptr; }
  FourCC format() const;
  int width() const;
  int height() const;
  int planeCount() const;
  std::uint8_t* plane(int index) const;
  std::size_t stride(int index) const;
  int planeHeight(int index) const;

  ColorAttachments& attachments() const;
  bool hdr() const;
  void setHdr(bool hdr) const;
  // How many PixelBuffer copies share this picture.
  long useCount() const { return storage_.use_count(); }

 private:
  friend class PixelBufferPool;
  struct Storage;
  std::shared_ptr<Storage> storage_;
};

// Recycles the memory of pictures of one format and size, so that a stream
// of frames does not allocate per frame. Thread-safe. Buffers may outlive
// the pool; their memory is then freed.
class PixelBufferPool {
 public:
  PixelBufferPool(FourCC format, int width, int height);
  ~PixelBufferPool();
  PixelBufferPool(const PixelBufferPool&) = delete;
  PixelBufferPool& operator=(const PixelBufferPool&) = delete;

  FourCC format() const { return format_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // A picture with attachments reset; its pixels are whatever the memory held.
  PixelBuffer make();

 private:
  struct Shared;
  FourCC format_;
  int width_;
  int height_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace zyl::platform
