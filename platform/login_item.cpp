/*
 * Keeps the login setting in a single desktop entry file, which is written to register, deleted to
 * unregister and parsed afresh to answer status(). The program's path passes through two layers on
 * the way out, Exec quoting and then string escaping, and reading undoes them in reverse. Failures
 * while writing or deleting are thrown, while trouble in reading counts as not registered.
 */
#include "platform/login_item.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>

namespace zyl::platform {
namespace {

// Any of these makes the writer quote an argument, and the parser refuses them outside quotes,
// apart from the space and the double quote, which have a meaning there. The % is absent because
// it is doubled, not quoted.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  // Blank text must leave here, since substr() throws when asked to start at npos. Stripping \r
  // lets files with CRLF line ends read the same.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

// The string-value escapes of the Desktop Entry format.
std::string escapedValue(const std::string& text) {
  // This second layer doubles the backslashes of the first: /a$b is quoted as "/a\$b" and stored
  // as "/a\\$b".
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// Both "/a\$b" and "/a\\$b" come out as "/a\$b", so a file that escaped only once is still
// understood by the quoting step.
std::optional<std::string> unescapedValue(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out.push_back(text[i]);
      continue;
    }
    // A backslash with nothing after it is malformed; the increment also steps past the escaped
    // character.
    if (++i == text.size()) return std::nullopt;
    switch (text[i]) {
      case '\\': out.push_back('\\'); break;
      case 's': out.push_back(' '); break;
      case 'n': out.push_back('\n'); break;
      case 't': out.push_back('\t'); break;
      case 'r': out.push_back('\r'); break;
      // Left for the quoting rules of Exec.
      case '"': case '`': case '$': out += '\\'; out.push_back(text[i]); break;
      // An unknown escape rejects the whole value, and status() then reports notRegistered.
      default: return std::nullopt;
    }
  }
  return out;
}

std::string systemDescription(const std::string& what, int error) {
  return what + ": " + std::generic_category().message(error);
}

std::filesystem::path configHome() {
  // A relative XDG_CONFIG_HOME is ignored and HOME decides instead.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') return xdg;
  if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / ".config";
  return {};
}

}  // namespace

std::string desktopExecArgument(const std::string& argument) {
  std::string quoted;
  // An empty argument needs its quotes, or it would disappear when the line is split at spaces.
  if (argument.empty() || argument.find_first_of(kReserved) != std::string::npos) {
    quoted.push_back('"');
    for (const char c : argument) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
      quoted.push_back(c);
    }
    quoted.push_back('"');
  } else {
    quoted = argument;
  }
  std::string out;
  // A single % would introduce a field code in Exec, so it is doubled inside and outside quotes
  // alike: 50% becomes 50%%.
  for (const char c : quoted) {
    out.push_back(c);
    if (c == '%') out.push_back('%');
  }
  return out;
}

std::optional<std::vector<std::string>> desktopExecArguments(const std::string& value) {
  const auto text = unescapedValue(value);
  if (!text) return std::nullopt;
  std::vector<std::string> arguments;
  std::string current;
  // Tells an empty argument from no argument: "" sets it and yields an empty string, while a run
  // of spaces yields nothing.
  bool inArgument = false;
  bool quoted = false;
  for (std::size_t i = 0; i < text->size(); ++i) {
    const char c = (*text)[i];
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else if (c == '\\') {
        if (++i == text->size()) return std::nullopt;
        const char next = (*text)[i];
        // Inside quotes a backslash may stand only before the four characters that the writer
        // escapes.
        if (next != '"' && next != '`' && next != '$' && next != '\\') return std::nullopt;
        current.push_back(next);
      } else {
        current.push_back(c);
      }
      continue;
    }
    if (c == ' ') {
      if (inArgument) arguments.push_back(std::move(current));
      // A moved-from string has unspecified contents, so it is cleared before the next argument
      // starts.
      current.clear();
      inArgument = false;
    } else if (c == '"') {
      // Quotes may open in the middle of an argument: a"b c"d is the single argument ab cd.
      quoted = inArgument = true;
    } else if (c == '%') {
      if (i + 1 < text->size() && (*text)[i + 1] == '%') ++i;
      current.push_back('%');
      inArgument = true;
    } else if (kReserved.find(c) != std::string_view::npos) {
      return std::nullopt;  // reserved characters appear only inside quotes
    } else {
      current.push_back(c);
      inArgument = true;
    }
  }
  if (quoted) return std::nullopt;
  // The last argument has no space after it to push it.
  if (inArgument) arguments.push_back(std::move(current));
  // Inside quotes a doubled % is one as well.
  for (auto& argument : arguments) {
    for (std::size_t at = argument.find("%%"); at != std::string::npos; at = argument.find("%%", at + 1)) {
      argument.erase(at, 1);
    }
  }
  return arguments;
}

// The parameters have been moved from by the time entry_ is built, so it reads the members
// instead. They must therefore stay declared before entry_ in the class.
LoginItem::LoginItem(std::string applicationID, std::filesystem::path executable, std::filesystem::path autostartFolder)
    : applicationID_(std::move(applicationID)),
      executable_(std::move(executable)),
      folder_(std::move(autostartFolder)),
      entry_(folder_ / (applicationID_ + ".desktop")) {}

LoginItem LoginItem::mainApplication() {
  std::error_code error;
  // If the link cannot be read the path stays empty; status() then answers notRegistered and
  // registerItem() throws.
  auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  return LoginItem("zyl-stream", std::move(executable), configHome() / "autostart");
}

LoginItem::Status LoginItem::status() const {
  std::ifstream file(entry_);
  if (!file) return Status::notRegistered;
  std::string line;
  bool inEntry = false;
  bool hidden = false;
  std::optional<std::string> exec;
  while (std::getline(file, line)) {
    const auto entry = trimmed(line);
    if (entry.empty() || entry.front() == '#') continue;
    if (entry.front() == '[') {
      // Keys count only within this group, so an Exec that belongs to another group of the file is
      // skipped.
      inEntry = entry == "[Desktop Entry]";
      continue;
    }
    if (!inEntry) continue;
    const auto equals = entry.find('=');
    // The value starts after the first equals sign, so later ones belong to it. A line in the
    // group without any makes the entry malformed.
    if (equals == std::string::npos) return Status::notRegistered;
    const auto key = trimmed(std::string_view(entry).substr(0, equals));
    const auto value = trimmed(std::string_view(entry).substr(equals + 1));
    // When a key is repeated, the last one wins.
    if (key == "Exec") exec = value;
    if (key == "Hidden") hidden = value == "true";
  }
  // The loop also ends on a read error, which bad() tells apart from the normal end of the file.
  if (file.bad() || hidden || !exec) return Status::notRegistered;
  const auto arguments = desktopExecArguments(*exec);
  if (!arguments || arguments->empty() || executable_.empty()) return Status::notRegistered;
  // Only the program is compared, not its flags, and as path text: a link to the same executable
  // does not match.
  return std::filesystem::path(arguments->front()) == executable_ ? Status::enabled : Status::notRegistered;
}

void LoginItem::registerItem() const {
  if (executable_.empty()) throw LoginItemError("This program's own path cannot be read");
  std::error_code created;
  // A folder that already exists is not an error here.
  std::filesystem::create_directories(folder_, created);
  if (created) throw LoginItemError(systemDescription(folder_.string(), created.value()));

  std::ostringstream text;
  text << "[Desktop Entry]\n"
       << "Type=Application\n"
       << "Name=ZYL Stream\n"
       << "Exec=" << escapedValue(desktopExecArgument(executable_.string()) + " --login-item") << "\n"
       << "Terminal=false\n"
       << "X-GNOME-Autostart-enabled=true\n";
  const auto contents = text.str();

  // The same folder keeps the rename within one file system, where it replaces the entry in one
  // step. The process id keeps two running copies from writing to the same temporary file.
  auto temporary = entry_;
  temporary += ".tmp-" + std::to_string(::getpid());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw LoginItemError(systemDescription(temporary.string(), errno));
  std::size_t written = 0;
  int failure = 0;
  while (written < contents.size()) {
    // write() may take fewer bytes than offered, so the loop goes on from where it stopped, and an
    // interrupted call is simply repeated.
    const auto n = ::write(fd, contents.data() + written, contents.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      failure = errno;
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  // The data is flushed before the rename, so a crash should not leave the final name on a file
  // whose contents never reached the disk.
  if (!failure && ::fsync(fd) != 0) failure = errno;
  // The descriptor is closed even after a failure, but the first error is the one kept for the
  // report.
  if (::close(fd) != 0 && !failure) failure = errno;
  if (!failure && ::rename(temporary.c_str(), entry_.c_str()) != 0) failure = errno;
  // The code was saved earlier because unlink() may overwrite errno.
  if (failure) {
    ::unlink(temporary.c_str());
    throw LoginItemError(systemDescription(entry_.string(), failure));
  }
}

void LoginItem::unregisterItem() const {
  if (::unlink(entry_.c_str()) != 0 && errno != ENOENT) {
    throw LoginItemError(systemDescription(entry_.string(), errno));
  }
}

}  // namespace zyl::platform
