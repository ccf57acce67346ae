#pragma once
// The pieces a probe run has finished so far, kept in a file beside the
// codec inventory ("<document>.journal") while the run goes on. The run that
// takes over an abandoned "Checking" document of the same context starts
// from them, so a probe cut short again and again still ends. The inventory
// document itself never holds a partial report.
//
// File: JSON lines. The first names the run it belongs to, {"context": ...,
// "generation": the generation of that run's "Checking" document}; every
// further line is one finished piece, {"key": text, "value": text}, appended
// as it is recorded (a later piece of the same key wins). A line that does
// not read, such as the tail of a write cut short, is skipped.
//
// Used on one thread at a time: the inventory's worker, under its lock file.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/unique_fd.hpp"

namespace zyl::codec {

class ProbeJournal {
 public:
  // Holds pieces in memory only.
  ProbeJournal() = default;

  // The pieces of the journal `name` in the private folder `folder` when it
  // was written for the run of `generation` in `context`; an empty journal
  // otherwise (no file, another run, more than `limit` bytes, an unreadable
  // header).
  static ProbeJournal resume(int folder, const std::string& name, const std::string& context,
                             std::uint64_t generation, std::uintmax_t limit);
  // Replaces the file `name` in `folder` with this journal, written for the
  // run of `generation`, and appends every later piece to it. A file that
  // cannot be written leaves the journal in memory only: it costs the
  // resumption, never the run.
  void begin(int folder, const std::string& name, const std::string& context, std::uint64_t generation,
             std::uintmax_t limit);
  // Removes the file of a run that has ended.
  static void discard(int folder, const std::string& name);

  std::optional<std::string> find(std::string_view key) const;
  void record(const std::string& key, const std::string& value);
  std::size_t size() const { return pieces_.size(); }

 private:
  void append(const std::string& line);

  std::map<std::string, std::string, std::less<>> pieces_;
  platform::UniqueFd file_;
  std::uintmax_t written_ = 0;
  std::uintmax_t limit_ = 0;
};

}  // namespace zyl::codec
