// 16 bytes per step: each byte's low and high nibble looked up in the
// coefficient's two 16-byte product tables with one shuffle each. The row
// kernel's groups of up to five rows run two steps per pass over the sources
// as far as the block allows, then single steps. A row kernel's partial last
// step reruns the last full step's place with the lanes
// already done masked off; the single multiply-accumulate runs its full steps
// from dst's first 16-byte boundary and overlaps the steps before and after
// them instead. Only blocks shorter than one step go through a padded copy.
#if defined(__x86_64__)
#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "fec/impl/kernel_paths.hpp"

#define ZYL_SSSE3 __attribute__((target("ssse3")))

namespace zyl::fec::impl {
namespace {

constexpr std::size_t kWidth = 16;
// Groups up to this size run two steps per source pass.
constexpr std::size_t kMaxPairedGroup = 5;
alignas(16) constexpr std::uint8_t kLowNibbles[16] = {0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F,
                                                      0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F};

ZYL_SSSE3 inline __m128i load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
ZYL_SSSE3 inline void store(std::uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

struct Tables {
  __m128i low;
  __m128i high;
};

ZYL_SSSE3 inline Tables tablesOf(const NibblePair& pair) { return {load(pair.bytes), load(pair.bytes + 16)}; }

ZYL_SSSE3 inline __m128i product(__m128i source, const Tables& tables) {
  const __m128i mask = _mm_set1_epi8(0x0F);
  const __m128i lo = _mm_and_si128(source, mask);
  const __m128i hi = _mm_and_si128(_mm_srli_epi64(source, 4), mask);
  return _mm_xor_si128(_mm_shuffle_epi8(tables.low, lo), _mm_shuffle_epi8(tables.high, hi));
}

// One row's products of the split source, added to its sum; the row's
// tables for source s at (row + 4 * index).
#define ZYL_SSSE3_ROW(row, sum)                         \
  "movdqu (%[" row "],%[index],4), %[a]\n\t"            \
  "pshufb %[low], %[a]\n\t"                             \
  "movdqu 16(%[" row "],%[index],4), %[b]\n\t"          \
  "pshufb %[high], %[b]\n\t"                            \
  "pxor %[b], %[a]\n\t"                                 \
  "pxor %[a], %[" sum "]\n\t"

// The source's next 16 bytes split into low and high nibbles; index counts
// up by 8 bytes a source to 0.
#define ZYL_SSSE3_SPLIT                                 \
  "mov (%[sources],%[index]), %[source]\n\t"          \
  "movdqu (%[source],%[offset]), %[low]\n\t"          \
  "movdqa %[low], %[high]\n\t"                        \
  "psrlw $4, %[high]\n\t"                             \
  "pand %[mask], %[low]\n\t"                          \
  "pand %[mask], %[high]\n\t"

// The first source's products start the sums; it sits one source before
// `index`'s start.
#define ZYL_SSSE3_FIRST_SPLIT                           \
  "mov -8(%[sources],%[index]), %[source]\n\t"          \
  "movdqu (%[source],%[offset]), %[low]\n\t"            \
  "movdqa %[low], %[high]\n\t"                          \
  "psrlw $4, %[high]\n\t"                               \
  "pand %[mask], %[low]\n\t"                            \
  "pand %[mask], %[high]\n\t"

#define ZYL_SSSE3_FIRST_ROW(row, sum)                   \
  "movdqu -32(%[" row "],%[index],4), %[" sum "]\n\t"   \
  "pshufb %[low], %[" sum "]\n\t"                       \
  "movdqu -16(%[" row "],%[index],4), %[b]\n\t"         \
  "pshufb %[high], %[b]\n\t"                            \
  "pxor %[b], %[" sum "]\n\t"

#define ZYL_SSSE3_STORE(at, sum)                        \
  "mov " at "(%[outputs]), %[source]\n\t"               \
  "movdqu %[" sum "], (%[source],%[offset])\n\t"

#define ZYL_SSSE3_ADD(at, sum)                          \
  "mov " at "(%[outputs]), %[source]\n\t"               \
  "movdqu (%[source],%[offset]), %[a]\n\t"              \
  "pxor %[a], %[" sum "]\n\t"                           \
  "movdqu %[" sum "], (%[source],%[offset])\n\t"

// Each step: the first source, the others in a loop, then the sums out.
#define ZYL_SSSE3_STEPS(firstRows, rows, finish)        \
  "2:\n\t"                                              \
  "mov %[first], %[index]\n\t"                          \
  ZYL_SSSE3_FIRST_SPLIT                                 \
  firstRows                                             \
  "test %[index], %[index]\n\t"                         \
  "jz 3f\n\t"                                           \
  "1:\n\t"                                              \
  ZYL_SSSE3_SPLIT                                       \
  rows                                                  \
  "add $8, %[index]\n\t"                                \
  "jnz 1b\n\t"                                          \
  "3:\n\t"                                              \
  finish                                                \
  "add $16, %[offset]\n\t"                              \
  "cmp %[end], %[offset]\n\t"                           \
  "jb 2b\n\t"

#define ZYL_SSSE3_FIRST_ROWS1 ZYL_SSSE3_FIRST_ROW("r0", "s0")
#define ZYL_SSSE3_FIRST_ROWS2 ZYL_SSSE3_FIRST_ROWS1 ZYL_SSSE3_FIRST_ROW("r1", "s1")
#define ZYL_SSSE3_FIRST_ROWS3 ZYL_SSSE3_FIRST_ROWS2 ZYL_SSSE3_FIRST_ROW("r2", "s2")
#define ZYL_SSSE3_FIRST_ROWS4 ZYL_SSSE3_FIRST_ROWS3 ZYL_SSSE3_FIRST_ROW("r3", "s3")
#define ZYL_SSSE3_FIRST_ROWS5 ZYL_SSSE3_FIRST_ROWS4 ZYL_SSSE3_FIRST_ROW("r4", "s4")
#define ZYL_SSSE3_FIRST_ROWS6 ZYL_SSSE3_FIRST_ROWS5 ZYL_SSSE3_FIRST_ROW("r5", "s5")
#define ZYL_SSSE3_FIRST_ROWS8 \
  ZYL_SSSE3_FIRST_ROWS6 ZYL_SSSE3_FIRST_ROW("r6", "s6") ZYL_SSSE3_FIRST_ROW("r7", "s7")
#define ZYL_SSSE3_ROWS1 ZYL_SSSE3_ROW("r0", "s0")
#define ZYL_SSSE3_ROWS2 ZYL_SSSE3_ROWS1 ZYL_SSSE3_ROW("r1", "s1")
#define ZYL_SSSE3_ROWS3 ZYL_SSSE3_ROWS2 ZYL_SSSE3_ROW("r2", "s2")
#define ZYL_SSSE3_ROWS4 ZYL_SSSE3_ROWS3 ZYL_SSSE3_ROW("r3", "s3")
#define ZYL_SSSE3_ROWS5 ZYL_SSSE3_ROWS4 ZYL_SSSE3_ROW("r4", "s4")
#define ZYL_SSSE3_ROWS6 ZYL_SSSE3_ROWS5 ZYL_SSSE3_ROW("r5", "s5")
#define ZYL_SSSE3_ROWS8 ZYL_SSSE3_ROWS6 ZYL_SSSE3_ROW("r6", "s6") ZYL_SSSE3_ROW("r7", "s7")
#define ZYL_SSSE3_STORES1 ZYL_SSSE3_STORE("0", "s0")
#define ZYL_SSSE3_STORES2 ZYL_SSSE3_STORES1 ZYL_SSSE3_STORE("8", "s1")
#define ZYL_SSSE3_STORES3 ZYL_SSSE3_STORES2 ZYL_SSSE3_STORE("16", "s2")
#define ZYL_SSSE3_STORES4 ZYL_SSSE3_STORES3 ZYL_SSSE3_STORE("24", "s3")
#define ZYL_SSSE3_STORES5 ZYL_SSSE3_STORES4 ZYL_SSSE3_STORE("32", "s4")
#define ZYL_SSSE3_STORES6 ZYL_SSSE3_STORES5 ZYL_SSSE3_STORE("40", "s5")
#define ZYL_SSSE3_STORES8 ZYL_SSSE3_STORES6 ZYL_SSSE3_STORE("48", "s6") ZYL_SSSE3_STORE("56", "s7")
#define ZYL_SSSE3_ADDS1 ZYL_SSSE3_ADD("0", "s0")
#define ZYL_SSSE3_ADDS2 ZYL_SSSE3_ADDS1 ZYL_SSSE3_ADD("8", "s1")
#define ZYL_SSSE3_ADDS3 ZYL_SSSE3_ADDS2 ZYL_SSSE3_ADD("16", "s2")
#define ZYL_SSSE3_ADDS4 ZYL_SSSE3_ADDS3 ZYL_SSSE3_ADD("24", "s3")
#define ZYL_SSSE3_ADDS5 ZYL_SSSE3_ADDS4 ZYL_SSSE3_ADD("32", "s4")
#define ZYL_SSSE3_ADDS6 ZYL_SSSE3_ADDS5 ZYL_SSSE3_ADD("40", "s5")
#define ZYL_SSSE3_ADDS8 ZYL_SSSE3_ADDS6 ZYL_SSSE3_ADD("48", "s6") ZYL_SSSE3_ADD("56", "s7")

// Every group size names all eight rows and sums; the ones it does not use
// cost a register the loop has to spare.
#define ZYL_SSSE3_STEPS_OPERANDS                                                                          \
  : [index] "=&r"(index), [source] "=&r"(source), [offset] "+r"(offset), [low] "=&x"(low),                 \
    [high] "=&x"(high), [a] "=&x"(a), [b] "=&x"(b), [s0] "=&x"(sum[0]), [s1] "=&x"(sum[1]),               \
    [s2] "=&x"(sum[2]), [s3] "=&x"(sum[3]), [s4] "=&x"(sum[4]), [s5] "=&x"(sum[5]), [s6] "=&x"(sum[6]),    \
    [s7] "=&x"(sum[7])                                                                                   \
  : [sources] "r"(sourcesEnd), [outputs] "r"(outputs), [first] "m"(first), [end] "m"(end),                \
    [mask] "x"(mask), [r0] "r"(ends[0]), [r1] "r"(ends[1]), [r2] "r"(ends[2]), [r3] "r"(ends[3]),          \
    [r4] "r"(ends[4]), [r5] "r"(ends[5]), [r6] "r"(ends[6]), [r7] "r"(ends[7])                           \
  : "cc", "memory"

#define ZYL_SSSE3_GROUP_STEPS(n)                                                                          \
  if constexpr (Accumulate) {                                                                             \
    __asm__ volatile(ZYL_SSSE3_STEPS(ZYL_SSSE3_FIRST_ROWS##n, ZYL_SSSE3_ROWS##n, ZYL_SSSE3_ADDS##n)         \
                         ZYL_SSSE3_STEPS_OPERANDS);                                                       \
  } else {                                                                                                \
    __asm__ volatile(ZYL_SSSE3_STEPS(ZYL_SSSE3_FIRST_ROWS##n, ZYL_SSSE3_ROWS##n, ZYL_SSSE3_STORES##n)       \
                         ZYL_SSSE3_STEPS_OPERANDS);                                                       \
  }

// Whole steps of G rows from `offset` to `end` (a multiple of steps apart,
// at least one source), sources and steps alike in one written-out loop:
// the compiler's spends a second counter and register copies of the sums on
// each source and reloads every pointer between steps. One index serves the
// sources and every row's tables.
template <std::size_t G, bool Accumulate>
ZYL_SSSE3 void groupSteps(const std::uint8_t* const* sources, std::size_t sourceCount, std::uint8_t* const* outputs,
                         const NibblePair* const* rows, std::size_t offset, std::size_t end) {
  const std::uint8_t* const* sourcesEnd = sources + sourceCount;
  const NibblePair* ends[8] = {};
  for (std::size_t g = 0; g < G; ++g) ends[g] = rows[g] + sourceCount;
  // Counts up to 0 over the sources after the first.
  const auto first = -static_cast<std::ptrdiff_t>((sourceCount - 1) * sizeof(*sources));
  std::ptrdiff_t index;
  const std::uint8_t* source;
  const __m128i mask = _mm_set1_epi8(0x0F);
  __m128i low, high, a, b, sum[8];
  if constexpr (G == 1) {
    ZYL_SSSE3_GROUP_STEPS(1)
  } else if constexpr (G == 2) {
    ZYL_SSSE3_GROUP_STEPS(2)
  } else if constexpr (G == 3) {
    ZYL_SSSE3_GROUP_STEPS(3)
  } else if constexpr (G == 4) {
    ZYL_SSSE3_GROUP_STEPS(4)
  } else if constexpr (G == 5) {
    ZYL_SSSE3_GROUP_STEPS(5)
  } else if constexpr (G == 6) {
    ZYL_SSSE3_GROUP_STEPS(6)
  } else {
    static_assert(G == 8);
    ZYL_SSSE3_GROUP_STEPS(8)
  }
}
#undef ZYL_SSSE3_GROUP_STEPS
#undef ZYL_SSSE3_STEPS_OPERANDS
#undef ZYL_SSSE3_ADDS8
#undef ZYL_SSSE3_ADDS6
#undef ZYL_SSSE3_ADDS5
#undef ZYL_SSSE3_ADDS4
#undef ZYL_SSSE3_ADDS3
#undef ZYL_SSSE3_ADDS2
#undef ZYL_SSSE3_ADDS1
#undef ZYL_SSSE3_STORES8
#undef ZYL_SSSE3_STORES6
#undef ZYL_SSSE3_STORES5
#undef ZYL_SSSE3_STORES4
#undef ZYL_SSSE3_STORES3
#undef ZYL_SSSE3_STORES2
#undef ZYL_SSSE3_STORES1
#undef ZYL_SSSE3_ROWS8
#undef ZYL_SSSE3_ROWS6
#undef ZYL_SSSE3_ROWS5
#undef ZYL_SSSE3_ROWS4
#undef ZYL_SSSE3_ROWS3
#undef ZYL_SSSE3_ROWS2
#undef ZYL_SSSE3_ROWS1
#undef ZYL_SSSE3_FIRST_ROWS8
#undef ZYL_SSSE3_FIRST_ROWS6
#undef ZYL_SSSE3_FIRST_ROWS5
#undef ZYL_SSSE3_FIRST_ROWS4
#undef ZYL_SSSE3_FIRST_ROWS3
#undef ZYL_SSSE3_FIRST_ROWS2
#undef ZYL_SSSE3_FIRST_ROWS1
#undef ZYL_SSSE3_STEPS
#undef ZYL_SSSE3_ADD
#undef ZYL_SSSE3_STORE
#undef ZYL_SSSE3_FIRST_ROW
#undef ZYL_SSSE3_FIRST_SPLIT
#undef ZYL_SSSE3_SPLIT
#undef ZYL_SSSE3_ROW

// Two steps a source pass, for groups of up to five rows. Loads, not
// lookups, are what the one-step loop runs short of: a row's table is loaded
// once for both steps and copied for the second lookup (a lookup overwrites
// its table), and the source's pointer and the loop's count serve 32 bytes.
// The first and second step's nibbles are low/high and low1/high1, their
// sums s<row> and t<row>.
#define ZYL_SSSE3_PAIR_SPLIT(at)                        \
  "mov " at "(%[sources],%[index]), %[source]\n\t"      \
  "movdqu (%[source],%[offset]), %[low]\n\t"            \
  "movdqu 16(%[source],%[offset]), %[low1]\n\t"         \
  "movdqa %[low], %[high]\n\t"                          \
  "movdqa %[low1], %[high1]\n\t"                        \
  "psrlw $4, %[high]\n\t"                               \
  "psrlw $4, %[high1]\n\t"                              \
  "pand %[mask], %[low]\n\t"                            \
  "pand %[mask], %[low1]\n\t"                           \
  "pand %[mask], %[high]\n\t"                           \
  "pand %[mask], %[high1]\n\t"

#define ZYL_SSSE3_PAIR_ROW(row, sum, sum1)              \
  "movdqu (%[" row "],%[index],4), %[a]\n\t"            \
  "movdqa %[a], %[b]\n\t"                               \
  "pshufb %[low], %[a]\n\t"                             \
  "pshufb %[low1], %[b]\n\t"                            \
  "pxor %[a], %[" sum "]\n\t"                           \
  "pxor %[b], %[" sum1 "]\n\t"                          \
  "movdqu 16(%[" row "],%[index],4), %[a]\n\t"          \
  "movdqa %[a], %[b]\n\t"                               \
  "pshufb %[high], %[a]\n\t"                            \
  "pshufb %[high1], %[b]\n\t"                           \
  "pxor %[a], %[" sum "]\n\t"                           \
  "pxor %[b], %[" sum1 "]\n\t"

#define ZYL_SSSE3_PAIR_FIRST_ROW(row, sum, sum1)        \
  "movdqu -32(%[" row "],%[index],4), %[" sum "]\n\t"   \
  "movdqa %[" sum "], %[" sum1 "]\n\t"                  \
  "pshufb %[low], %[" sum "]\n\t"                       \
  "pshufb %[low1], %[" sum1 "]\n\t"                     \
  "movdqu -16(%[" row "],%[index],4), %[a]\n\t"         \
  "movdqa %[a], %[b]\n\t"                               \
  "pshufb %[high], %[a]\n\t"                            \
  "pshufb %[high1], %[b]\n\t"                           \
  "pxor %[a], %[" sum "]\n\t"                           \
  "pxor %[b], %[" sum1 "]\n\t"

#define ZYL_SSSE3_PAIR_STORE(at, sum, sum1)             \
  "mov " at "(%[outputs]), %[source]\n\t"               \
  "movdqu %[" sum "], (%[source],%[offset])\n\t"        \
  "movdqu %[" sum1 "], 16(%[source],%[offset])\n\t"

#define ZYL_SSSE3_PAIR_ADD(at, sum, sum1)               \
  "mov " at "(%[outputs]), %[source]\n\t"               \
  "movdqu (%[source],%[offset]), %[a]\n\t"              \
  "movdqu 16(%[source],%[offset]), %[b]\n\t"            \
  "pxor %[a], %[" sum "]\n\t"                           \
  "pxor %[b], %[" sum1 "]\n\t"                          \
  "movdqu %[" sum "], (%[source],%[offset])\n\t"        \
  "movdqu %[" sum1 "], 16(%[source],%[offset])\n\t"

// As ZYL_SSSE3_STEPS, 32 bytes a step.
#define ZYL_SSSE3_PAIR_STEPS(firstRows, rows, finish)   \
  "2:\n\t"                                              \
  "mov %[first], %[index]\n\t"                          \
  ZYL_SSSE3_PAIR_SPLIT("-8")                            \
  firstRows                                             \
  "test %[index], %[index]\n\t"                         \
  "jz 3f\n\t"                                           \
  "1:\n\t"                                              \
  ZYL_SSSE3_PAIR_SPLIT("")                              \
  rows                                                  \
  "add $8, %[index]\n\t"                                \
  "jnz 1b\n\t"                                          \
  "3:\n\t"                                              \
  finish                                                \
  "add $32, %[offset]\n\t"                              \
  "cmp %[end], %[offset]\n\t"                           \
  "jb 2b\n\t"

#define ZYL_SSSE3_PAIR_FIRST_ROWS1 ZYL_SSSE3_PAIR_FIRST_ROW("r0", "s0", "t0")
#define ZYL_SSSE3_PAIR_FIRST_ROWS2 ZYL_SSSE3_PAIR_FIRST_ROWS1 ZYL_SSSE3_PAIR_FIRST_ROW("r1", "s1", "t1")
#define ZYL_SSSE3_PAIR_FIRST_ROWS3 ZYL_SSSE3_PAIR_FIRST_ROWS2 ZYL_SSSE3_PAIR_FIRST_ROW("r2", "s2", "t2")
#define ZYL_SSSE3_PAIR_FIRST_ROWS4 ZYL_SSSE3_PAIR_FIRST_ROWS3 ZYL_SSSE3_PAIR_FIRST_ROW("r3", "s3", "t3")
#define ZYL_SSSE3_PAIR_FIRST_ROWS5 ZYL_SSSE3_PAIR_FIRST_ROWS4 ZYL_SSSE3_PAIR_FIRST_ROW("r4", "s4", "t4")
#define ZYL_SSSE3_PAIR_ROWS1 ZYL_SSSE3_PAIR_ROW("r0", "s0", "t0")
#define ZYL_SSSE3_PAIR_ROWS2 ZYL_SSSE3_PAIR_ROWS1 ZYL_SSSE3_PAIR_ROW("r1", "s1", "t1")
#define ZYL_SSSE3_PAIR_ROWS3 ZYL_SSSE3_PAIR_ROWS2 ZYL_SSSE3_PAIR_ROW("r2", "s2", "t2")
#define ZYL_SSSE3_PAIR_ROWS4 ZYL_SSSE3_PAIR_ROWS3 ZYL_SSSE3_PAIR_ROW("r3", "s3", "t3")
#define ZYL_SSSE3_PAIR_ROWS5 ZYL_SSSE3_PAIR_ROWS4 ZYL_SSSE3_PAIR_ROW("r4", "s4", "t4")
#define ZYL_SSSE3_PAIR_STORES1 ZYL_SSSE3_PAIR_STORE("0", "s0", "t0")
#define ZYL_SSSE3_PAIR_STORES2 ZYL_SSSE3_PAIR_STORES1 ZYL_SSSE3_PAIR_STORE("8", "s1", "t1")
#define ZYL_SSSE3_PAIR_STORES3 ZYL_SSSE3_PAIR_STORES2 ZYL_SSSE3_PAIR_STORE("16", "s2", "t2")
#define ZYL_SSSE3_PAIR_STORES4 ZYL_SSSE3_PAIR_STORES3 ZYL_SSSE3_PAIR_STORE("24", "s3", "t3")
#define ZYL_SSSE3_PAIR_STORES5 ZYL_SSSE3_PAIR_STORES4 ZYL_SSSE3_PAIR_STORE("32", "s4", "t4")
#define ZYL_SSSE3_PAIR_ADDS1 ZYL_SSSE3_PAIR_ADD("0", "s0", "t0")
#define ZYL_SSSE3_PAIR_ADDS2 ZYL_SSSE3_PAIR_ADDS1 ZYL_SSSE3_PAIR_ADD("8", "s1", "t1")
#define ZYL_SSSE3_PAIR_ADDS3 ZYL_SSSE3_PAIR_ADDS2 ZYL_SSSE3_PAIR_ADD("16", "s2", "t2")
#define ZYL_SSSE3_PAIR_ADDS4 ZYL_SSSE3_PAIR_ADDS3 ZYL_SSSE3_PAIR_ADD("24", "s3", "t3")
#define ZYL_SSSE3_PAIR_ADDS5 ZYL_SSSE3_PAIR_ADDS4 ZYL_SSSE3_PAIR_ADD("32", "s4", "t4")

// Up to four rows: six registers of nibbles and copies, eight sums, the mask.
#define ZYL_SSSE3_PAIR_OPERANDS4                                                                          \
  : [index] "=&r"(index), [source] "=&r"(source), [offset] "+r"(offset), [low] "=&x"(low),                 \
    [high] "=&x"(high), [low1] "=&x"(low1), [high1] "=&x"(high1), [a] "=&x"(a), [b] "=&x"(b),              \
    [s0] "=&x"(sum[0]), [s1] "=&x"(sum[1]), [s2] "=&x"(sum[2]), [s3] "=&x"(sum[3]), [t0] "=&x"(sum[5]),    \
    [t1] "=&x"(sum[6]), [t2] "=&x"(sum[7]), [t3] "=&x"(sum[8])                                           \
  : [sources] "r"(sourcesEnd), [outputs] "r"(outputs), [first] "m"(first), [end] "m"(end),                \
    [mask] "x"(mask), [r0] "r"(ends[0]), [r1] "r"(ends[1]), [r2] "r"(ends[2]), [r3] "r"(ends[3])           \
  : "cc", "memory"

// Five rows: ten sums leave no register for the mask, read from memory.
#define ZYL_SSSE3_PAIR_OPERANDS5                                                                          \
  : [index] "=&r"(index), [source] "=&r"(source), [offset] "+r"(offset), [low] "=&x"(low),                 \
    [high] "=&x"(high), [low1] "=&x"(low1), [high1] "=&x"(high1), [a] "=&x"(a), [b] "=&x"(b),              \
    [s0] "=&x"(sum[0]), [s1] "=&x"(sum[1]), [s2] "=&x"(sum[2]), [s3] "=&x"(sum[3]), [s4] "=&x"(sum[4]),    \
    [t0] "=&x"(sum[5]), [t1] "=&x"(sum[6]), [t2] "=&x"(sum[7]), [t3] "=&x"(sum[8]), [t4] "=&x"(sum[9])     \
  : [sources] "r"(sourcesEnd), [outputs] "r"(outputs), [first] "m"(first), [end] "m"(end),                \
    [mask] "m"(kLowNibbles), [r0] "r"(ends[0]), [r1] "r"(ends[1]), [r2] "r"(ends[2]), [r3] "r"(ends[3]),   \
    [r4] "r"(ends[4])                                                                                    \
  : "cc", "memory"

#define ZYL_SSSE3_GROUP_PAIRS(n, operands)                                                                \
  if constexpr (Accumulate) {                                                                             \
    __asm__ volatile(ZYL_SSSE3_PAIR_STEPS(ZYL_SSSE3_PAIR_FIRST_ROWS##n, ZYL_SSSE3_PAIR_ROWS##n,            \
                                          ZYL_SSSE3_PAIR_ADDS##n) operands);                              \
  } else {                                                                                                \
    __asm__ volatile(ZYL_SSSE3_PAIR_STEPS(ZYL_SSSE3_PAIR_FIRST_ROWS##n, ZYL_SSSE3_PAIR_ROWS##n,            \
                                          ZYL_SSSE3_PAIR_STORES##n) operands);                            \
  }

// groupSteps two steps at a time: from `offset` to `end`, a multiple of 32
// bytes apart.
template <std::size_t G, bool Accumulate>
ZYL_SSSE3 void groupPairs(const std::uint8_t* const* sources, std::size_t sourceCount, std::uint8_t* const* outputs,
                          const NibblePair* const* rows, std::size_t offset, std::size_t end) {
  static_assert(G >= 1 && G <= kMaxPairedGroup);
  const std::uint8_t* const* sourcesEnd = sources + sourceCount;
  const NibblePair* ends[kMaxPairedGroup] = {};
  for (std::size_t g = 0; g < G; ++g) ends[g] = rows[g] + sourceCount;
  const auto first = -static_cast<std::ptrdiff_t>((sourceCount - 1) * sizeof(*sources));
  std::ptrdiff_t index;
  const std::uint8_t* source;
  const __m128i mask = load(kLowNibbles);
  __m128i low, high, low1, high1, a, b, sum[2 * kMaxPairedGroup];
  if constexpr (G == 1) {
    ZYL_SSSE3_GROUP_PAIRS(1, ZYL_SSSE3_PAIR_OPERANDS4)
  } else if constexpr (G == 2) {
    ZYL_SSSE3_GROUP_PAIRS(2, ZYL_SSSE3_PAIR_OPERANDS4)
  } else if constexpr (G == 3) {
    ZYL_SSSE3_GROUP_PAIRS(3, ZYL_SSSE3_PAIR_OPERANDS4)
  } else if constexpr (G == 4) {
    ZYL_SSSE3_GROUP_PAIRS(4, ZYL_SSSE3_PAIR_OPERANDS4)
  } else {
    ZYL_SSSE3_GROUP_PAIRS(5, ZYL_SSSE3_PAIR_OPERANDS5)
  }
}
#undef ZYL_SSSE3_GROUP_PAIRS
#undef ZYL_SSSE3_PAIR_OPERANDS5
#undef ZYL_SSSE3_PAIR_OPERANDS4
#undef ZYL_SSSE3_PAIR_ADDS5
#undef ZYL_SSSE3_PAIR_ADDS4
#undef ZYL_SSSE3_PAIR_ADDS3
#undef ZYL_SSSE3_PAIR_ADDS2
#undef ZYL_SSSE3_PAIR_ADDS1
#undef ZYL_SSSE3_PAIR_STORES5
#undef ZYL_SSSE3_PAIR_STORES4
#undef ZYL_SSSE3_PAIR_STORES3
#undef ZYL_SSSE3_PAIR_STORES2
#undef ZYL_SSSE3_PAIR_STORES1
#undef ZYL_SSSE3_PAIR_ROWS5
#undef ZYL_SSSE3_PAIR_ROWS4
#undef ZYL_SSSE3_PAIR_ROWS3
#undef ZYL_SSSE3_PAIR_ROWS2
#undef ZYL_SSSE3_PAIR_ROWS1
#undef ZYL_SSSE3_PAIR_FIRST_ROWS5
#undef ZYL_SSSE3_PAIR_FIRST_ROWS4
#undef ZYL_SSSE3_PAIR_FIRST_ROWS3
#undef ZYL_SSSE3_PAIR_FIRST_ROWS2
#undef ZYL_SSSE3_PAIR_FIRST_ROWS1
#undef ZYL_SSSE3_PAIR_STEPS
#undef ZYL_SSSE3_PAIR_ADD
#undef ZYL_SSSE3_PAIR_STORE
#undef ZYL_SSSE3_PAIR_FIRST_ROW
#undef ZYL_SSSE3_PAIR_ROW
#undef ZYL_SSSE3_PAIR_SPLIT

// One step of G rows at `offset`; with Masked, only the lanes of `lanes` change.
template <std::size_t G, bool Accumulate, bool Masked = false>
ZYL_SSSE3 inline void step(const std::uint8_t* const* sources, std::size_t sourceCount, std::uint8_t* const* outputs,
                           const NibblePair* const* rows, std::size_t offset, __m128i lanes = __m128i{}) {
  __m128i sum[G];
#pragma GCC unroll 8
  for (std::size_t g = 0; g < G; ++g) sum[g] = _mm_setzero_si128();
  const __m128i mask = _mm_set1_epi8(0x0F);
  for (std::size_t s = 0; s < sourceCount; ++s) {
    const __m128i source = load(sources[s] + offset);
    const __m128i lo = _mm_and_si128(source, mask);
    const __m128i hi = _mm_and_si128(_mm_srli_epi64(source, 4), mask);
#pragma GCC unroll 8
    for (std::size_t g = 0; g < G; ++g) {
      sum[g] = _mm_xor_si128(sum[g], _mm_xor_si128(_mm_shuffle_epi8(load(rows[g][s].bytes), lo),
                                                   _mm_shuffle_epi8(load(rows[g][s].bytes + 16), hi)));
    }
  }
#pragma GCC unroll 8
  for (std::size_t g = 0; g < G; ++g) {
    if constexpr (Masked) sum[g] = _mm_and_si128(sum[g], lanes);
    store(outputs[g] + offset, Accumulate || Masked ? _mm_xor_si128(load(outputs[g] + offset), sum[g]) : sum[g]);
  }
}

// G rows of a block at least one step long. The job's fields are read once:
// every store could alias them, so read in the loop they would be read again
// after each step.
template <std::size_t G, bool Accumulate>
ZYL_SSSE3 void fullSteps(const RowProducts& job, std::uint8_t* const* outputs, const NibblePair* const* rows) {
  const std::uint8_t* const* const sources = job.sources;
  const std::size_t sourceCount = job.sourceCount;
  const std::size_t length = job.length;
  std::uint8_t* out[G];
  for (std::size_t g = 0; g < G; ++g) out[g] = outputs[g];
  if (sourceCount == 0) {
    if constexpr (!Accumulate) {
      for (std::size_t g = 0; g < G; ++g) std::memset(out[g], 0, length);
    }
    return;
  }
  const std::size_t whole = length / kWidth * kWidth;
  std::size_t done = 0;  // paired steps first, single ones after them
  if constexpr (G <= kMaxPairedGroup) {
    done = length / (2 * kWidth) * (2 * kWidth);
    if (done != 0) groupPairs<G, Accumulate>(sources, sourceCount, out, rows, 0, done);
  }
  if (done != whole) groupSteps<G, Accumulate>(sources, sourceCount, out, rows, done, whole);
  if (whole == length) return;
  const std::size_t last = length - kWidth;
  if constexpr (Accumulate) {
    step<G, true, true>(sources, sourceCount, out, rows, last, load(lastLanes(kWidth, length - whole)));
  } else {
    groupSteps<G, false>(sources, sourceCount, out, rows, last, length);  // rewrites equal bytes
  }
}

// Shorter than one step: padded copies. Apart, so that the long path keeps
// a small stack frame.
template <std::size_t G>
ZYL_SSSE3 __attribute__((noinline)) void shortSteps(const RowProducts& job, std::uint8_t* const* outputs,
                                                      const NibblePair* const* rows) {
  alignas(16) std::uint8_t sourceCopies[kMaxSourcesPerPass][kWidth] = {};
  alignas(16) std::uint8_t outputCopies[G][kWidth] = {};
  const std::uint8_t* sources[kMaxSourcesPerPass];
  std::uint8_t* copies[G];
  for (std::size_t s = 0; s < job.sourceCount; ++s) {
    std::memcpy(sourceCopies[s], job.sources[s], job.length);
    sources[s] = sourceCopies[s];
  }
  for (std::size_t g = 0; g < G; ++g) {
    if (job.accumulate) std::memcpy(outputCopies[g], outputs[g], job.length);
    copies[g] = outputCopies[g];
  }
  if (job.accumulate) {
    step<G, true>(sources, job.sourceCount, copies, rows, 0);
  } else {
    step<G, false>(sources, job.sourceCount, copies, rows, 0);
  }
  for (std::size_t g = 0; g < G; ++g) std::memcpy(outputs[g], outputCopies[g], job.length);
}

template <std::size_t G>
ZYL_SSSE3 void group(const RowProducts& job, std::size_t firstRow, const CoefficientForms& forms) {
  const NibblePair* rows[G];
  for (std::size_t g = 0; g < G; ++g) rows[g] = forms.nibbles + (firstRow + g) * forms.stride;
  std::uint8_t* const* outputs = job.outputs + firstRow;
  if (job.length < kWidth) return shortSteps<G>(job, outputs, rows);
  if (job.accumulate) return fullSteps<G, true>(job, outputs, rows);
  fullSteps<G, false>(job, outputs, rows);
}

// One step at `at` bytes past dst + offset, which is 16-byte aligned: the
// only form in which the legacy instructions take dst's bytes straight from
// memory. Each lookup overwrites its table, hence the table copies.
#define ZYL_SSSE3_STEP(at, source, low, lookup, other)       \
  "movdqu " at "(%[src],%[offset]), %[" source "]\n\t"       \
  "movdqa %[" source "], %[" low "]\n\t"                     \
  "psrlw $4, %[" source "]\n\t"                              \
  "pand %[mask], %[" low "]\n\t"                             \
  "pand %[mask], %[" source "]\n\t"                          \
  "movdqa %[lowTable], %[" lookup "]\n\t"                    \
  "pshufb %[" low "], %[" lookup "]\n\t"                     \
  "pxor " at "(%[dst],%[offset]), %[" lookup "]\n\t"         \
  "movdqa %[highTable], %[" other "]\n\t"                    \
  "pshufb %[" source "], %[" other "]\n\t"                   \
  "pxor %[" other "], %[" lookup "]\n\t"                     \
  "movdqa %[" lookup "], " at "(%[dst],%[offset])\n\t"

// Four steps per turn over the `length` bytes (a multiple of four steps)
// that end at dstEnd, 16-byte aligned, and srcEnd. Written out because the
// compiler's own code for it spends more register copies than the lookups
// need, and this loop is bound by its count of instructions: twelve a step,
// and one fused add-and-branch a turn. Neighbouring steps use different
// registers, so they do not wait on each other.
ZYL_SSSE3 inline void alignedSteps(std::uint8_t* dstEnd, const std::uint8_t* srcEnd, std::size_t length,
                                   const Tables& tables) {
  auto offset = -static_cast<std::ptrdiff_t>(length);
  const __m128i mask = _mm_set1_epi8(0x0F);
  __m128i s0, s1, l0, l1, k0, k1, o0, o1;
  __asm__ volatile(
      "1:\n\t"
      ZYL_SSSE3_STEP("0", "s0", "l0", "k0", "o0")
      ZYL_SSSE3_STEP("16", "s1", "l1", "k1", "o1")
      ZYL_SSSE3_STEP("32", "s0", "l0", "k0", "o0")
      ZYL_SSSE3_STEP("48", "s1", "l1", "k1", "o1")
      "add $64, %[offset]\n\t"
      "jnz 1b\n\t"
      : [offset] "+r"(offset), [s0] "=&x"(s0), [s1] "=&x"(s1), [l0] "=&x"(l0), [l1] "=&x"(l1), [k0] "=&x"(k0),
        [k1] "=&x"(k1), [o0] "=&x"(o0), [o1] "=&x"(o1)
      : [dst] "r"(dstEnd), [src] "r"(srcEnd), [mask] "x"(mask), [lowTable] "x"(tables.low),
        [highTable] "x"(tables.high)
      : "memory", "cc");
}
#undef ZYL_SSSE3_STEP

// dst ^ the product of src, `at` bytes in.
ZYL_SSSE3 inline __m128i addedAt(const std::uint8_t* dst, const std::uint8_t* src, std::size_t at,
                                 const Tables& tables) {
  return _mm_xor_si128(load(dst + at), product(load(src + at), tables));
}

// Shorter than one step: on padded copies. Apart, and taking the coefficient's
// tables unloaded, so that the long path keeps a plain stack frame.
ZYL_SSSE3 __attribute__((noinline)) void mulXorShort(std::uint8_t* dst, const std::uint8_t* src,
                                                         std::size_t length, const NibblePair& pair) {
  alignas(16) std::uint8_t source[kWidth] = {};
  alignas(16) std::uint8_t target[kWidth] = {};
  std::memcpy(source, src, length);
  std::memcpy(target, dst, length);
  store(target, _mm_xor_si128(load(target), product(load(source), tablesOf(pair))));
  std::memcpy(dst, target, length);
}

}  // namespace

ZYL_SSSE3 void mulXorSsse3(std::uint8_t* dst, const std::uint8_t* src, std::size_t length, const NibblePair& pair) {
  if (length < kWidth) return mulXorShort(dst, src, length, pair);
  const Tables tables = tablesOf(pair);
  // The full steps run from dst's first 16-byte boundary. The step at dst's
  // start and the one ending the block overlap them; both are worked out from
  // the bytes dst held on entry and stored after every full step, so the
  // overlaps get the bytes the full steps wrote and no load waits on a store.
  const std::size_t begin = -reinterpret_cast<std::uintptr_t>(dst) % kWidth;
  const __m128i first = begin != 0 ? addedAt(dst, src, 0, tables) : __m128i{};
  const __m128i last = addedAt(dst, src, length - kWidth, tables);
  const std::size_t inTurns = (length - begin) / (4 * kWidth) * (4 * kWidth);
  if (inTurns != 0) alignedSteps(dst + begin + inTurns, src + begin + inTurns, inTurns, tables);
  for (std::size_t at = begin + inTurns; at + kWidth <= length; at += kWidth) {
    store(dst + at, addedAt(dst, src, at, tables));
  }
  if (begin != 0) store(dst, first);
  store(dst + length - kWidth, last);
}

ZYL_SSSE3 void mulAddRowsSsse3(const RowProducts& job, const CoefficientForms& forms) {
  std::size_t row = 0;
  while (row < job.rowCount) {
    // Eight rows, the most the registers hold, share each source's nibble
    // split most widely; seven go as four and three.
    switch (std::min<std::size_t>(job.rowCount - row, 8)) {
      case 1: group<1>(job, row, forms); row += 1; break;
      case 2: group<2>(job, row, forms); row += 2; break;
      case 3: group<3>(job, row, forms); row += 3; break;
      case 4:
      case 7: group<4>(job, row, forms); row += 4; break;
      case 5: group<5>(job, row, forms); row += 5; break;
      case 6: group<6>(job, row, forms); row += 6; break;
      default: group<8>(job, row, forms); row += 8; break;
    }
  }
}

}  // namespace zyl::fec::impl
#endif
