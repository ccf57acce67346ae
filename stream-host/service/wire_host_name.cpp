#include <string>

#include "platform/text.hpp"
#include "stream-host/service/host_service.hpp"

namespace zyl::host {

std::string HostService::wireHostName(std::string_view name) {
  std::string text;
  text.reserve(name.size());
  // Typographic quotes and dashes become their ASCII forms before folding.
  for (std::size_t i = 0; i < name.size();) {
    const std::string_view rest = name.substr(i);
    if (rest.starts_with("\u2019") || rest.starts_with("\u2018")) {
      text += '\'';
      i += 3;
    } else if (rest.starts_with("\u2013") || rest.starts_with("\u2014")) {
      text += '-';
      i += 3;
    } else {
      text += name[i++];
    }
  }
  text = platform::transliterate(text, "NFD; [:Nonspacing Mark:] Remove; Fullwidth-Halfwidth; NFC");
  std::string wire;
  bool blank = false;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) continue;  // every byte of a character outside ASCII
    if (c == ' ' || (byte >= 0x09 && byte <= 0x0D)) {
      blank = !wire.empty();
      continue;
    }
    if (byte < 0x20 || byte > 0x7E) continue;
    if (blank) wire += ' ';
    blank = false;
    wire += c;
  }
  if (wire.size() > 120) wire.resize(120);  // cut after joining, as peers expect
  return wire.empty() ? "Linux" : wire;
}

}  // namespace zyl::host
