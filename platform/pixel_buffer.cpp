/*
 * Lays out, allocates and recycles the memory behind pictures. layoutOf() turns a format and size
 * into strides, rows and offsets within a single block; create() zeroes a new block, while the
 * pool's make() reuses a returned one when it can. Copies of a PixelBuffer share one Storage, and
 * for pooled pictures the deleter of the last copy offers the block back. Pooled buffers refer to
 * the pool's shared state only weakly, so either side can go first.
 */
#include "platform/pixel_buffer.hpp"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace zyl::platform {
namespace {

constexpr std::size_t kAlignment = 64;
constexpr int kMaximumDimension = 16384;
constexpr std::size_t kPooledBlocks = 8;

// Rounds up to a multiple of kAlignment: 100 becomes 128, and 128 stays 128.
std::size_t aligned(std::size_t bytes) { return (bytes + kAlignment - 1) / kAlignment * kAlignment; }

// Blocks come from std::aligned_alloc, which pairs with std::free rather than delete.
struct FreeBytes {
  void operator()(std::uint8_t* bytes) const { std::free(bytes); }
};
using Memory = std::unique_ptr<std::uint8_t, FreeBytes>;

struct Layout {
  int planes = 0;
  std::size_t stride[2] = {0, 0};
  int rows[2] = {0, 0};
  std::size_t offset[2] = {0, 0};
  std::size_t bytes = 0;
};

Layout layoutOf(FourCC format, int width, int height) {
  // Checked before the casts, since a negative int would become a huge size_t. The limit also
  // bounds the largest layout, BGRA at 16384 x 16384, to 1 GiB plus the tail.
  if (width <= 0 || height <= 0 || width > kMaximumDimension || height > kMaximumDimension)
    throw std::invalid_argument("pixel buffer size out of range");
  const auto w = static_cast<std::size_t>(width);
  // Odd sizes round up so the last column and row still have chroma: a 5 x 3 picture in 420v has 3
  // CbCr pairs in each of 2 rows. Both strides are 64, the chroma plane starts at 192, and the
  // block takes 192 + 128 + 64 = 384 bytes.
  const std::size_t chromaWidth = (w + 1) / 2;
  const int chromaRows = (height + 1) / 2;
  Layout layout;
  if (format == kPixelFormat420v || format == kPixelFormat420f || format == kPixelFormatX420) {
    // Bytes per sample. At width 100, x420 needs 200 bytes per row in both planes, padded to 256.
    const std::size_t sample = format == kPixelFormatX420 ? 2 : 1;
    layout.planes = 2;
    layout.stride[0] = aligned(w * sample);
    layout.stride[1] = aligned(chromaWidth * 2 * sample);
    layout.rows[0] = height;
    layout.rows[1] = chromaRows;
  } else if (format == kPixelFormat444v || format == kPixelFormat444f) {
    layout.planes = 2;
    layout.stride[0] = aligned(w);
    layout.stride[1] = aligned(w * 2);
    layout.rows[0] = height;
    layout.rows[1] = height;
  } else if (format == kPixelFormatBGRA) {
    layout.planes = 1;
    layout.stride[0] = aligned(w * 4);
    layout.rows[0] = height;
  } else {
    throw std::invalid_argument("unsupported pixel format " + fourCCText(format));
  }
  for (int plane = 0; plane < layout.planes; ++plane) {
    layout.offset[plane] = layout.bytes;
    layout.bytes += layout.stride[plane] * static_cast<std::size_t>(layout.rows[plane]);
  }
  // Vector code may read or write a little past the last row.
  layout.bytes += kAlignment;
  return layout;
}

Memory allocate(std::size_t bytes) {
  // aligned_alloc expects a size that is a multiple of the alignment, hence the rounding here as
  // well.
  Memory memory(static_cast<std::uint8_t*>(std::aligned_alloc(kAlignment, aligned(bytes))));
  if (!memory) throw std::bad_alloc();
  return memory;
}

}  // namespace

std::string fourCCText(FourCC code) {
  std::string text(4, ' ');
  for (int i = 0; i < 4; ++i) {
    const auto c = static_cast<char>((code >> (24 - 8 * i)) & 0xFF);
    text[static_cast<std::size_t>(i)] = (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return text;
}

struct PixelBuffer::Storage {
  FourCC format = 0;
  int width = 0;
  int height = 0;
  Layout layout;
  Memory memory;
  ColorAttachments attachments;
  bool hdr = false;
};

// Held strongly by the pool and weakly by the deleters of its buffers. Its blocks are
// interchangeable because a pool has a single format and size.
struct PixelBufferPool::Shared {
  std::mutex mutex;
  std::vector<Memory> free;
};

PixelBuffer PixelBuffer::create(FourCC format, int width, int height) {
  auto storage = std::make_shared<Storage>();
  storage->format = format;
  storage->width = width;
  storage->height = height;
  storage->layout = layoutOf(format, width, height);
  storage->memory = allocate(storage->layout.bytes);
  std::memset(storage->memory.get(), 0, storage->layout.bytes);
  PixelBuffer buffer;
  buffer.storage_ = std::move(storage);
  return buffer;
}

FourCC PixelBuffer::format() const { return storage_ ? storage_->format : 0; }
int PixelBuffer::width() const { return storage_ ? storage_->width : 0; }
int PixelBuffer::height() const { return storage_ ? storage_->height : 0; }
int PixelBuffer::planeCount() const { return storage_ ? storage_->layout.planes : 0; }

// Null for an empty buffer or an index the format lacks, such as plane 1 of BGRA; stride() and
// planeHeight() return 0 in the same cases.
std::uint8_t* PixelBuffer::plane(int index) const {
  if (!storage_ || index < 0 || index >= storage_->layout.planes) return nullptr;
  return storage_->memory.get() + storage_->layout.offset[index];
}

std::size_t PixelBuffer::stride(int index) const {
  if (!storage_ || index < 0 || index >= storage_->layout.planes) return 0;
  return storage_->layout.stride[index];
}

int PixelBuffer::planeHeight(int index) const {
  if (!storage_ || index < 0 || index >= storage_->layout.planes) return 0;
  return storage_->layout.rows[index];
}

// Const applies to the handle, not the picture: a change made through one copy is seen by all
// copies. An empty buffer has nothing to refer to, so this throws.
ColorAttachments& PixelBuffer::attachments() const {
  if (!storage_) throw std::logic_error("empty pixel buffer");
  return storage_->attachments;
}

bool PixelBuffer::hdr() const { return storage_ && storage_->hdr; }

void PixelBuffer::setHdr(bool hdr) const {
  if (!storage_) throw std::logic_error("empty pixel buffer");
  storage_->hdr = hdr;
}

PixelBufferPool::PixelBufferPool(FourCC format, int width, int height)
    : format_(format), width_(width), height_(height), shared_(std::make_shared<Shared>()) {
  layoutOf(format, width, height);  // refuses what create would refuse
}

PixelBufferPool::~PixelBufferPool() = default;

PixelBuffer PixelBufferPool::make() {
  const Layout layout = layoutOf(format_, width_, height_);
  Memory memory;
  {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->free.empty()) {
      memory = std::move(shared_->free.back());
      shared_->free.pop_back();
    }
  }
  // Reached with no memory when the free list was empty; allocating here keeps the pool's lock
  // short.
  if (!memory) memory = allocate(layout.bytes);

  // The deleter hands the memory back while the pool lives.
  struct ReturnToPool {
    std::weak_ptr<Shared> pool;
    void operator()(PixelBuffer::Storage* dying) const {
      // Owns the Storage whatever happens next. If the pool is gone or already keeps kPooledBlocks
      // blocks, the memory stays in it and is freed on return, after the lock is released.
      const std::unique_ptr<PixelBuffer::Storage> owned(dying);
      if (const auto alive = pool.lock()) {
        std::lock_guard lock(alive->mutex);
        if (alive->free.size() < kPooledBlocks) alive->free.push_back(std::move(owned->memory));
      }
    }
  };
  auto storage = std::make_unique<PixelBuffer::Storage>(
      PixelBuffer::Storage{format_, width_, height_, layout, std::move(memory), {}, false});
  PixelBuffer buffer;
  // The unique_ptr carries the deleter into the shared_ptr, so if allocating the control block
  // throws, the Storage still goes through ReturnToPool.
  buffer.storage_ = std::shared_ptr<PixelBuffer::Storage>(
      std::unique_ptr<PixelBuffer::Storage, ReturnToPool>(storage.release(), ReturnToPool{shared_}));
  return buffer;
}

}  // namespace zyl::platform
