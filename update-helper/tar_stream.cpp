/*
 * Reads a tar archive strictly forward from source_, handing out one member per next() call.
 * Between two calls the caller may take a file's bytes with body(), wholly, partly or not at all:
 * next() first drains what is left, using bodyLeft_ and padding_ to find the following header.
 * Long-name and pax headers never reach the caller; their values are folded into the member they
 * precede. Input that cannot be parsed ends in one failure word.
 */
#include "update-helper/tar_stream.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "update-helper/failure.hpp"

namespace zyl::updates {
namespace {

constexpr std::size_t kBlock = 512;
// A long name or a pax record set larger than this is no package's.
constexpr std::uint64_t kExtensionMaximum = 64 * 1024;

using Header = std::array<char, kBlock>;

[[noreturn]] void malformed() { throw Failure("package_mount"); }

// A value that fills its field has no closing NUL; find() then gives npos and min() keeps the full
// length.
std::string_view field(const Header& header, std::size_t offset, std::size_t length) {
  const std::string_view raw(header.data() + offset, length);
  return raw.substr(0, std::min(raw.find('\0'), raw.size()));
}

// Octal digits between optional spaces and NULs, or GNU's base-256 form.
std::uint64_t number(const Header& header, std::size_t offset, std::size_t length) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(header.data() + offset);
  std::uint64_t value = 0;
  // The top bit of the first byte marks base-256, with the rest big-endian: 0x80, zeros, then 0x01
  // 0x00 is 256. The octal text "0000644" gives 420.
  if ((bytes[0] & 0x80) != 0) {
    if (bytes[0] != 0x80) malformed();  // negative
    for (std::size_t index = 1; index < length; ++index) {
      // The shift by 8 would push out a used top byte, so a value that large is refused first.
      if ((value >> 56) != 0) malformed();
      value = (value << 8) | bytes[index];
    }
    return value;
  }
  std::size_t index = 0;
  while (index < length && bytes[index] == ' ') ++index;
  bool digits = false;
  for (; index < length && bytes[index] >= '0' && bytes[index] <= '7'; ++index) {
    // Times 8 moves three bits up; they must still be free.
    if ((value >> 61) != 0) malformed();
    value = value * 8 + (bytes[index] - '0');
    digits = true;
  }
  for (; index < length; ++index)
    if (bytes[index] != ' ' && bytes[index] != '\0') malformed();
  if (!digits) malformed();
  return value;
}

// The sum is defined with its own eight bytes counted as spaces. The cast matters where char is
// signed: bytes from 0x80 up would otherwise be subtracted.
bool checksumMatches(const Header& header) {
  std::uint64_t sum = 0;
  for (std::size_t index = 0; index < kBlock; ++index)
    sum += (index >= 148 && index < 156) ? ' ' : static_cast<unsigned char>(header[index]);
  return number(header, 148, 8) == sum;
}

bool zero(const Header& header) {
  return std::all_of(header.begin(), header.end(), [](char byte) { return byte == '\0'; });
}

// Brings the spellings of one path together: "./opt/x/" becomes "opt/x", and "./" or "." becomes
// empty, the archive's root. A leading slash or a ".." component stays as it is.
std::string clean(std::string path) {
  while (path.starts_with("./")) path.erase(0, 2);
  if (path == ".") path.clear();
  while (!path.empty() && path.back() == '/') path.pop_back();
  return path;
}

// Values from extension headers; an empty one leaves the header's own field in force. They live
// for one next() call, so they cannot carry over to a later member.
struct Overrides {
  std::optional<std::string> path;
  std::optional<std::string> target;
  std::optional<std::uint64_t> size;
  std::optional<std::uint64_t> uid;
  std::optional<std::uint64_t> gid;
};

// Nineteen digits stay below 2^64, so the length limit replaces an overflow check in the loop.
std::uint64_t decimal(std::string_view text) {
  if (text.empty() || text.size() > 19) malformed();
  std::uint64_t value = 0;
  for (const char digit : text) {
    if (digit < '0' || digit > '9') malformed();
    value = value * 10 + static_cast<std::uint64_t>(digit - '0');
  }
  return value;
}

// "<length> <key>=<value>\n" records.
void readPax(std::string_view records, Overrides& overrides) {
  // The length counts the whole record, its own digits and the line feed included: "12 path=a/b\n"
  // is 12 bytes, and the record cut from it is the 8 bytes "path=a/b".
  while (!records.empty()) {
    const auto space = records.find(' ');
    if (space == std::string_view::npos) malformed();
    const auto length = decimal(records.substr(0, space));
    // The lower bound also keeps the subtraction on the next line from wrapping below zero.
    if (length <= space + 1 || length > records.size() || records[length - 1] != '\n') malformed();
    const auto record = records.substr(space + 1, length - space - 2);
    records.remove_prefix(length);
    const auto equals = record.find('=');
    if (equals == std::string_view::npos) malformed();
    const auto key = record.substr(0, equals);
    const std::string value(record.substr(equals + 1));
    if (key == "path") overrides.path = value;
    else if (key == "linkpath") overrides.target = value;
    else if (key == "size") overrides.size = decimal(value);
    else if (key == "uid") overrides.uid = decimal(value);
    else if (key == "gid") overrides.gid = decimal(value);
    // Times, names of owners and the like say nothing the checks look at.
  }
}

}  // namespace

// The source may deliver less than asked for, so this loops until the buffer is full.
void TarStream::fill(char* buffer, std::size_t size) {
  while (size > 0) {
    const auto count = source_(buffer, size);
    if (count == 0) malformed();  // the archive ends inside a record
    buffer += count;
    size -= count;
  }
}

// Leaves both counters at zero, with the stream at the start of a header block.
void TarStream::skipRest() {
  char block[65536];
  while (body(block, sizeof block) > 0) {
  }
  while (padding_ > 0) {
    const auto step = std::min<std::uint64_t>(padding_, sizeof block);
    fill(block, static_cast<std::size_t>(step));
    padding_ -= step;
  }
}

// Gives at most `size` bytes and 0 once the body is used up; the padding is left to skipRest().
std::size_t TarStream::body(char* buffer, std::size_t size) {
  if (bodyLeft_ == 0) return 0;
  const auto step = static_cast<std::size_t>(std::min<std::uint64_t>(bodyLeft_, size));
  fill(buffer, step);
  bodyLeft_ -= step;
  return step;
}

std::string TarStream::readSmallBody(std::uint64_t size) {
  // Checked before the allocation, since the size comes from the archive.
  if (size > kExtensionMaximum) malformed();
  std::string text(static_cast<std::size_t>(size), '\0');
  bodyLeft_ = size;
  // Bytes up to the next block edge: 700 leaves 324. The outer remainder turns 512 into 0 for a
  // size that already ends on an edge.
  padding_ = (kBlock - size % kBlock) % kBlock;
  std::size_t filled = 0;
  while (filled < text.size()) filled += body(text.data() + filled, text.size() - filled);
  skipRest();
  return text;
}

std::optional<TarMember> TarStream::next() {
  // After the end, further calls return nothing without touching the source.
  if (ended_) return std::nullopt;
  skipRest();
  Overrides overrides;
  for (;;) {
    Header header{};
    fill(header.data(), kBlock);
    if (zero(header)) {
      // The end: a second zero block follows (a stream cut after the
      // first is taken as ended too).
      ended_ = true;
      return std::nullopt;
    }
    if (!checksumMatches(header)) malformed();
    const char type = header[156];
    const auto size = number(header, 124, 12);
    if (type == 'L' || type == 'K') {
      auto text = readSmallBody(size);
      text = text.substr(0, std::min(text.find('\0'), text.size()));
      (type == 'L' ? overrides.path : overrides.target) = text;
      continue;
    }
    if (type == 'x') {
      readPax(readSmallBody(size), overrides);
      continue;
    }

    TarMember member;
    std::string path(field(header, 0, 100));
    // POSIX ustar keeps the front of a long path in its prefix field.
    if (std::string_view(header.data() + 257, 6) == std::string_view("ustar\0", 6)) {
      // GNU's own format has a space after "ustar", fails the comparison above and so never has
      // these bytes read as a prefix. With prefix "opt/a", the name "b/c" becomes "opt/a/b/c".
      const auto prefix = field(header, 345, 155);
      if (!prefix.empty()) path = std::string(prefix) + "/" + path;
    }
    member.path = clean(overrides.path.value_or(path));
    // The mask keeps the set-user-ID, set-group-ID and sticky bits along with the permissions.
    member.mode = static_cast<mode_t>(number(header, 100, 8) & 07777);
    // The argument is evaluated even when an override exists, so an unreadable header field still
    // fails.
    member.uid = overrides.uid.value_or(number(header, 108, 8));
    member.gid = overrides.gid.value_or(number(header, 116, 8));
    member.size = overrides.size.value_or(size);
    switch (type) {
      case '0':
      case '\0':
        member.kind = TarMember::Kind::file;
        break;
      case '5':
        member.kind = TarMember::Kind::folder;
        break;
      case '2':
        member.kind = TarMember::Kind::link;
        member.target = overrides.target.value_or(std::string(field(header, 157, 100)));
        break;
      default:
        member.kind = TarMember::Kind::other;  // hard links, devices, pipes …
        break;
    }
    bodyLeft_ = member.kind == TarMember::Kind::file ? member.size : 0;
    // Only a file has a body here; a size on anything else is not skipped
    // over as one.
    if (member.kind != TarMember::Kind::file && member.size != 0 && member.kind != TarMember::Kind::other) malformed();
    // Counted so that the next call skips these bytes and lands on a header.
    if (member.kind == TarMember::Kind::other) bodyLeft_ = member.size;
    padding_ = (kBlock - bodyLeft_ % kBlock) % kBlock;
    return member;
  }
}

}  // namespace zyl::updates
