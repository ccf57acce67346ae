#include "stream-player/records/internet_copy.hpp"

#include <array>

#include "smart-client/bridge/smart_json.hpp"

namespace zyl::player::InternetCopy {
namespace {

struct Row {
  std::string_view key;
  std::string_view english;
  std::string_view indonesian;
};

constexpr std::array<Row, 1> kRows{{
    {"rtc_input_released", "Connection restored. Enable Capture input to resume control.",
     "Koneksi pulih. Aktifkan Capture input untuk melanjutkan kendali."},
}};

}  // namespace

std::string text(std::string_view key, bool english) {
  for (const Row& row : kRows) {
    if (row.key == key) return std::string(english ? row.english : row.indonesian);
  }
  try {
    const auto value = smart::ZYLSmartJSON::checked(
        platform::Json{{"op", "internet_copy"}, {"key", std::string(key)}, {"english", english}});
    if (value.is_string()) return value.get<std::string>();
  } catch (const std::exception&) {
    // An unknown key or a failing service shows the key.
  }
  return std::string(key);
}

}  // namespace zyl::player::InternetCopy
