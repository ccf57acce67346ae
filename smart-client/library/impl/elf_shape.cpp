#include "smart-client/library/impl/elf_shape.hpp"

#include <elf.h>

#include <bit>
#include <cstring>

#include "smart-client/library/library_build.hpp"

namespace zyl::smart::impl {
namespace {

// The headers are read in place: the fields are little-endian, like the
// machines this build targets.
static_assert(std::endian::native == std::endian::little);

template <typename Record>
Record recordAt(std::span<const std::uint8_t> file, std::uint64_t offset) {
  Record record;
  std::memcpy(&record, file.data() + offset, sizeof record);
  return record;
}

// [offset, offset + count * entry) lies inside the file, without overflow.
bool tableInside(std::uint64_t size, std::uint64_t offset, std::uint64_t count, std::uint64_t entry) {
  if (offset > size) return false;
  return count <= (size - offset) / entry;
}

bool rangeInside(std::uint64_t size, std::uint64_t offset, std::uint64_t length) {
  return offset <= size && length <= size - offset;
}

bool identAccepted(const Elf64_Ehdr& header) {
  return std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_ident[EI_CLASS] == ELFCLASS64 &&
         header.e_ident[EI_DATA] == ELFDATA2LSB && header.e_ident[EI_VERSION] == EV_CURRENT;
}

bool segmentsInside(std::span<const std::uint8_t> file, const Elf64_Ehdr& header) {
  // A shared object the loader can map has program headers; PN_XNUM would
  // move the count elsewhere, which no library of ours does.
  if (header.e_phnum == 0 || header.e_phnum == PN_XNUM || header.e_phentsize != sizeof(Elf64_Phdr)) return false;
  if (!tableInside(file.size(), header.e_phoff, header.e_phnum, sizeof(Elf64_Phdr))) return false;
  for (std::uint64_t index = 0; index < header.e_phnum; ++index) {
    const auto segment = recordAt<Elf64_Phdr>(file, header.e_phoff + index * sizeof(Elf64_Phdr));
    if (!rangeInside(file.size(), segment.p_offset, segment.p_filesz)) return false;
  }
  return true;
}

bool sectionsInside(std::span<const std::uint8_t> file, const Elf64_Ehdr& header) {
  // A stripped-down file may carry no section table at all; a count of 0
  // with a table offset means extended numbering, which we do not take.
  if (header.e_shnum == 0) return header.e_shoff == 0 && header.e_shstrndx == SHN_UNDEF;
  if (header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shstrndx >= header.e_shnum) return false;
  if (!tableInside(file.size(), header.e_shoff, header.e_shnum, sizeof(Elf64_Shdr))) return false;
  for (std::uint64_t index = 0; index < header.e_shnum; ++index) {
    const auto section = recordAt<Elf64_Shdr>(file, header.e_shoff + index * sizeof(Elf64_Shdr));
    if (section.sh_type == SHT_NOBITS || section.sh_type == SHT_NULL) continue;
    if (!rangeInside(file.size(), section.sh_offset, section.sh_size)) return false;
  }
  return true;
}

}  // namespace

bool elfShapeAccepted(std::span<const std::uint8_t> file) {
  if (file.size() < sizeof(Elf64_Ehdr)) return false;
  const auto header = recordAt<Elf64_Ehdr>(file, 0);
  if (!identAccepted(header)) return false;
  if (header.e_type != ET_DYN || header.e_machine != library_build::kElfMachine || header.e_version != EV_CURRENT ||
      header.e_ehsize != sizeof(Elf64_Ehdr))
    return false;
  return segmentsInside(file, header) && sectionsInside(file, header);
}

}  // namespace zyl::smart::impl
