// Stands in for the update helper in the client's tests. Called as
// <program> <operation> <os> <architecture> <version> <cache> [<pid> <bundle>],
// it appends one line to <cache>/helper-runs.tsv: its arguments, the
// descriptors it holds and whether 0, 1 and 2 are the null device; then,
// when the plan holds a FIFO "hold", waits until the test has opened and
// closed its other end; then puts the files of <cache>/helper-plan/<operation>/ (state.tsv, feed.tsv,
// package.part) into the cache and exits with the status written in the
// plan's "exit" (0 without one).
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <algorithm>

namespace {

std::string heldDescriptors() {
  std::string list;
  DIR* folder = ::opendir("/proc/self/fd");
  if (folder == nullptr) return "unknown";
  const int own = ::dirfd(folder);
  std::vector<int> numbers;
  while (const dirent* entry = ::readdir(folder)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = std::atoi(entry->d_name);
    if (fd != own) numbers.push_back(fd);
  }
  ::closedir(folder);
  std::sort(numbers.begin(), numbers.end());
  for (const int fd : numbers) list += (list.empty() ? "" : ",") + std::to_string(fd);
  return list;
}

bool standardOnNull() {
  for (int fd = 0; fd <= 2; ++fd) {
    std::error_code error;
    if (std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error) != "/dev/null") return false;
  }
  return true;
}

std::string contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) return 2;
  const std::string operation = argv[1];
  const std::filesystem::path cache = argv[5];

  std::string line;
  for (int i = 0; i < argc; ++i) line += std::string(argv[i]) + "\t";
  line += "fds=" + heldDescriptors() + "\tnull=" + (standardOnNull() ? "yes" : "no") + "\n";
  const int runs = ::open((cache / "helper-runs.tsv").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (runs < 0 || ::write(runs, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 3;
  ::close(runs);

  const std::filesystem::path plan = cache / "helper-plan" / operation;
  if (std::filesystem::is_fifo(plan / "hold")) {
    const int hold = ::open((plan / "hold").c_str(), O_RDONLY | O_CLOEXEC);
    char byte;
    while (hold >= 0 && ::read(hold, &byte, 1) > 0) {
    }
    if (hold >= 0) ::close(hold);
  }
  for (const char* name : {"state.tsv", "feed.tsv", "package.part"}) {
    if (!std::filesystem::exists(plan / name)) continue;
    const auto temporary = cache / (std::string(name) + ".scripted");
    std::filesystem::copy_file(plan / name, temporary, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::rename(temporary, cache / name);
  }
  if (!std::filesystem::exists(plan / "exit")) return 0;
  return std::atoi(contents(plan / "exit").c_str());
}
