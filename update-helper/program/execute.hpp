#pragma once
// The helper's run from its command line:
//   <helper> check|download <platform> <architecture> <installed> <cache>
//   <helper> apply|apply-admin <platform> <architecture> <installed> <cache> <pid> <installation>
// The helper reports through the cache folder's files and its exit status
// only; nothing is ever written to standard output.
#include <string>
#include <string_view>
#include <vector>

namespace zyl::updates {

inline constexpr int kSucceeded = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUsage = 2;  // wrong word count or unknown command; nothing written

// Word 0 is the helper's own path. Checks the words, sets the run settings,
// prepares the cache folder, takes the cache lock and runs the command.
// "apply-admin" branches off before the folder is prepared (see
// install/administrator_run.hpp). Returns kSucceeded, kUsage or (the
// refused "apply-admin") kFailed; fails with an error word (Failure) or
// the file system's own error.
int execute(const std::vector<std::string>& words);

// A failure's end: records it in state.tsv while the cache is ready (a
// failure of that write is ignored), prints it and a line feed on standard
// error and returns kFailed.
int failed(std::string_view message) noexcept;

}  // namespace zyl::updates
