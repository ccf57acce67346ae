#pragma once
// Running the system's programs, and paths to and from text.
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unique_fd.hpp"

namespace zyl::updates::native {

// What a run keeps of the program's output; the rest is read and dropped,
// so the child never blocks on a full pipe.
inline constexpr std::size_t kOutputLimit = 65536;

// Runs the program at the absolute path arguments[0] (no search) with the
// arguments as its argument vector and the helper's environment: standard
// input from /dev/null, standard output and error into one pipe, every
// other descriptor closed in the child. The exit status 0 to 255, or -1
// when nothing ran, a signal ended the program or it could not be waited
// for. `output`, when given, receives the first kOutputLimit bytes it
// wrote. Never throws.
int run(const std::vector<std::string>& arguments, std::string* output = nullptr);

// A program whose standard output is read as it comes (standard input and
// error on /dev/null, every other descriptor closed in the child), for
// outputs too large to keep. Started like run(); "package_mount" when it
// cannot be. A program still running when the object goes away is killed
// and reaped.
class ProgramOutput {
 public:
  explicit ProgramOutput(const std::vector<std::string>& arguments);
  ~ProgramOutput();
  ProgramOutput(const ProgramOutput&) = delete;
  ProgramOutput& operator=(const ProgramOutput&) = delete;

  // Up to `size` bytes; 0 at the end of the output. "package_mount" on a
  // read error.
  std::size_t read(char* buffer, std::size_t size);
  // Closes the output and waits for the end: the exit status, or -1 as
  // run() answers it.
  int finish();

 private:
  pid_t pid_ = -1;
  platform::UniqueFd output_;
};

// UTF-8 text to a file-system path and back, byte for byte.
std::filesystem::path path(std::string_view text);
std::string utf8(const std::filesystem::path& path);

}  // namespace zyl::updates::native
