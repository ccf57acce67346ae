#include "codec-preparation/annexb.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "codec-preparation/hardware_decoder_error.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zyl::codec {
namespace {

// Reads the joined bytes of the parts at any offset, walking back from a
// part as far as a start code can reach.
class JoinedBytes {
 public:
  explicit JoinedBytes(AccessUnitParts parts) : parts_(parts) {}

  // The byte at `offset`, which lies in part `part` (starting at `base`) or before it.
  std::uint8_t at(std::size_t offset, std::size_t part, std::size_t base) const {
    while (offset < base) {
      --part;
      base -= parts_[part].size();
    }
    return parts_[part][offset - base];
  }

 private:
  AccessUnitParts parts_;
};

// Copies the joined parts' bytes in order, from wherever the last copy ended
// or any later offset; an earlier offset starts the walk over.
class JoinedCopier {
 public:
  explicit JoinedCopier(AccessUnitParts parts) : parts_(parts) {}

  // Copies `length` bytes from `offset` (or fewer, where the parts end) to
  // `out`; returns the end of what was written.
  std::uint8_t* copy(std::size_t offset, std::size_t length, std::uint8_t* out) {
    if (offset < base_) part_ = base_ = 0;
    while (part_ < parts_.size() && base_ + parts_[part_].size() <= offset) base_ += parts_[part_++].size();
    while (length > 0 && part_ < parts_.size()) {
      const std::size_t at = offset - base_;
      const std::size_t take = std::min(length, parts_[part_].size() - at);
      std::memcpy(out, parts_[part_].data() + at, take);
      out += take;
      offset += take;
      length -= take;
      if (at + take == parts_[part_].size()) base_ += parts_[part_++].size();
    }
    return out;
  }

 private:
  AccessUnitParts parts_;
  std::size_t part_ = 0;
  std::size_t base_ = 0;  // offset of part_ in the joined bytes
};

// The first place at or after `from` in bytes[0, size) that can end a start
// code: a 01 after two zeros, or a 01 among the first two bytes, whose zeros
// would lie in the part before; `size` when there is none.
std::size_t nextCodeEnd(const std::uint8_t* bytes, std::size_t from, std::size_t size) {
  for (; from < 2 && from < size; ++from) {
    if (bytes[from] == 1) return from;
  }
#if defined(__SSE2__)
  const auto load = [bytes](std::size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at)); };
  const auto ends = [&](std::size_t at) {
    const __m128i zeros = _mm_cmpeq_epi8(_mm_or_si128(load(at - 1), load(at - 2)), _mm_setzero_si128());
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(load(at), _mm_set1_epi8(1)), zeros)));
  };
  for (; from + 32 <= size; from += 32) {
    const unsigned found = ends(from) | ends(from + 16) << 16;
    if (found != 0) return from + static_cast<std::size_t>(__builtin_ctz(found));
  }
  if (from + 16 <= size) {
    if (const unsigned found = ends(from)) return from + static_cast<std::size_t>(__builtin_ctz(found));
    from += 16;
  }
  // The last bytes of a datagram's payload: one step that ends with them,
  // the places already looked at shifted out.
  if (from < size && size >= 18) {
    const std::size_t last = size - 16;
    const unsigned found = ends(last) >> (from - last);
    return found != 0 ? from + static_cast<std::size_t>(__builtin_ctz(found)) : size;
  }
#endif
  for (; from < size; ++from) {
    if (bytes[from] == 1 && bytes[from - 1] == 0 && bytes[from - 2] == 0) return from;
  }
  return size;
}

}  // namespace

// Every start code ends in 00 00 01 and that sequence occurs nowhere else
// (emulation prevention), so the search looks for 00 00 01 sixteen bytes at
// a time and only then looks back for a fourth zero. Looking for the byte 01
// alone stopped at every 01 of the slice data (one in 256 bytes), which cost
// more than the scan itself on large frames. A code whose leading zeros end
// the previous part is found all the same.
void nalUnits(AccessUnitParts parts, std::vector<NalRange>& units) {
  units.clear();
  const std::size_t n = joinedSize(parts);
  const JoinedBytes joined(parts);
  std::size_t previousEnd = 0;
  bool found = false;
  const auto close = [&](std::size_t end) {
    if (found && end > previousEnd) units.push_back({previousEnd, end - previousEnd});
  };
  if (n >= 4) {
    // No code may begin before `scanFrom`: the end of the previous one.
    std::size_t scanFrom = 0;
    std::size_t base = 0;
    for (std::size_t part = 0; part < parts.size(); base += parts[part].size(), ++part) {
      const std::uint8_t* bytes = parts[part].data();
      const std::size_t size = parts[part].size();
      // Parts lie apart (one datagram each), where the hardware's prefetch
      // starts over: the one after next is asked for while this one is read.
      if (part + 2 < parts.size()) {
        const std::span<const std::uint8_t> ahead = parts[part + 2];
        for (std::size_t line = 0; line < ahead.size(); line += 64) __builtin_prefetch(ahead.data() + line);
      }
      std::size_t from = 0;
      while (from < size) {
        const std::size_t end = nextCodeEnd(bytes, from, size);
        if (end == size) break;
        const std::size_t j = base + end;
        from = end + 1;
        // A code needs a byte after it, two zeros before its 01, and no overlap with the last one.
        if (j + 1 >= n || j < scanFrom + 2) continue;
        if (joined.at(j - 1, part, base) != 0 || joined.at(j - 2, part, base) != 0) continue;
        std::size_t start = j - 2;
        if (start > scanFrom && joined.at(j - 3, part, base) == 0) start = j - 3;
        close(start);
        found = true;
        previousEnd = j + 1;
        scanFrom = j + 1;
      }
    }
  }
  if (found) {
    close(n);
  } else if (n > 0) {
    units.push_back({0, n});
  }
}

void nalUnits(std::span<const std::uint8_t> accessUnit, std::vector<NalRange>& units) {
  const std::span<const std::uint8_t> whole[] = {accessUnit};
  nalUnits(AccessUnitParts(whole), units);
}

std::vector<NalRange> nalUnits(std::span<const std::uint8_t> accessUnit) {
  std::vector<NalRange> units;
  nalUnits(accessUnit, units);
  return units;
}

std::size_t joinedSize(AccessUnitParts parts) {
  std::size_t size = 0;
  for (const auto& part : parts) size += part.size();
  return size;
}

std::vector<std::uint8_t> joinedBytes(AccessUnitParts parts, std::size_t offset, std::size_t length) {
  std::vector<std::uint8_t> joined(length);
  const std::uint8_t* end = JoinedCopier(parts).copy(offset, length, joined.data());
  joined.resize(static_cast<std::size_t>(end - joined.data()));
  return joined;
}

CompressedBlock compressedBlock(AccessUnitParts parts, std::uint8_t codec, std::span<const NalRange> units) {
  const std::size_t n = joinedSize(parts);
  if (n == 0) throw ZYLHardwareDecoderError::unsupportedFormat();
  std::size_t size = 0;
  if (codec == kCodecAV1) {
    size = n;
  } else {
    for (const NalRange& unit : units) {
      if (unit.length == 0 || unit.offset > n || unit.length > n - unit.offset ||
          unit.length > std::numeric_limits<std::uint32_t>::max())
        throw ZYLHardwareDecoderError::unsupportedFormat();
      size += unit.length + 4;
    }
  }
  if (size == 0) throw ZYLHardwareDecoderError::unsupportedFormat();

  CompressedBlock block(size);
  std::uint8_t* out = block.data();
  // Units from the splitter come in order, so the copier walks the parts once.
  JoinedCopier copier(parts);
  if (codec == kCodecAV1) {
    copier.copy(0, n, out);
    return block;
  }
  for (const NalRange& unit : units) {
    const auto length = static_cast<std::uint32_t>(unit.length);
    out[0] = static_cast<std::uint8_t>(length >> 24);
    out[1] = static_cast<std::uint8_t>(length >> 16);
    out[2] = static_cast<std::uint8_t>(length >> 8);
    out[3] = static_cast<std::uint8_t>(length);
    out = copier.copy(unit.offset, unit.length, out + 4);
  }
  return block;
}

CompressedBlock compressedBlock(std::span<const std::uint8_t> accessUnit, std::uint8_t codec,
                                std::span<const NalRange> units) {
  const std::span<const std::uint8_t> whole[] = {accessUnit};
  return compressedBlock(AccessUnitParts(whole), codec, units);
}

}  // namespace zyl::codec
