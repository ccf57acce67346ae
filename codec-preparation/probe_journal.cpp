#include "codec-preparation/probe_journal.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

#include "codec-preparation/impl/whole_file.hpp"
#include "platform/json.hpp"
#include "platform/private_folder.hpp"

namespace zyl::codec {
namespace {

std::string headerLine(const std::string& context, std::uint64_t generation) {
  return platform::writeJsonSorted(platform::Json{{"context", context}, {"generation", generation}}) + "\n";
}

std::string pieceLine(const std::string& key, const std::string& value) {
  return platform::writeJsonSorted(platform::Json{{"key", key}, {"value", value}}) + "\n";
}

// One line as JSON; none when it does not read.
std::optional<platform::Json> lineObject(std::string_view line) {
  try {
    platform::Json object = platform::parseJson(line);
    if (object.is_object()) return object;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

bool isText(const platform::Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string();
}

}  // namespace

ProbeJournal ProbeJournal::resume(int folder, const std::string& name, const std::string& context,
                                  std::uint64_t generation, std::uintmax_t limit) {
  ProbeJournal journal;
  const auto bytes = impl::readFile(folder, name, limit);
  if (!bytes) return journal;
  std::string_view rest(*bytes);
  const auto nextLine = [&rest]() -> std::optional<std::string_view> {
    if (rest.empty()) return std::nullopt;
    const auto end = rest.find('\n');
    // A last line without its newline was cut short.
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    return line;
  };
  const auto first = nextLine();
  const auto header = first ? lineObject(*first) : std::nullopt;
  if (!header || header->size() != 2 || !isText(*header, "context") ||
      header->at("context").get_ref<const std::string&>() != context || !header->at("generation").is_number_unsigned() ||
      header->at("generation").get<std::uint64_t>() != generation)
    return journal;
  while (const auto line = nextLine()) {
    const auto piece = lineObject(*line);
    if (!piece || piece->size() != 2 || !isText(*piece, "key") || !isText(*piece, "value")) continue;
    journal.pieces_[piece->at("key").get<std::string>()] = piece->at("value").get<std::string>();
  }
  return journal;
}

void ProbeJournal::begin(int folder, const std::string& name, const std::string& context, std::uint64_t generation,
                         std::uintmax_t limit) {
  file_.reset();
  limit_ = limit;
  std::string bytes = headerLine(context, generation);
  for (const auto& [key, value] : pieces_) bytes += pieceLine(key, value);
  if (bytes.size() > limit_) return;
  try {
    impl::writeAtomically(folder, name, bytes);
  } catch (const std::exception&) {
    return;
  }
  file_ = platform::openPrivateFile(folder, name, O_WRONLY | O_APPEND);
  written_ = bytes.size();
}

void ProbeJournal::discard(int folder, const std::string& name) { ::unlinkat(folder, name.c_str(), 0); }

std::optional<std::string> ProbeJournal::find(std::string_view key) const {
  const auto found = pieces_.find(key);
  if (found == pieces_.end()) return std::nullopt;
  return found->second;
}

void ProbeJournal::record(const std::string& key, const std::string& value) {
  pieces_[key] = value;
  if (!file_) return;
  std::string line;
  try {
    line = pieceLine(key, value);
  } catch (const std::exception&) {
    return;  // not text the journal can hold; this piece stays in memory
  }
  append(line);
}

void ProbeJournal::append(const std::string& line) {
  // Beyond the limit a later run would not read the file: stop writing it.
  if (written_ + line.size() > limit_) {
    file_.reset();
    return;
  }
  std::size_t put = 0;
  while (put < line.size()) {
    const ssize_t n = ::write(file_.get(), line.data() + put, line.size() - put);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      file_.reset();  // a torn line is skipped when read; nothing more is written after it
      return;
    }
    put += static_cast<std::size_t>(n);
  }
  written_ += line.size();
}

}  // namespace zyl::codec
