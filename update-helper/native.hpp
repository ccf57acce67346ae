#pragma once
// Running the system's programs, and paths to and from text.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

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

// UTF-8 text to a file-system path and back, byte for byte.
std::filesystem::path path(std::string_view text);
std::string utf8(const std::filesystem::path& path);

}  // namespace zyl::updates::native
