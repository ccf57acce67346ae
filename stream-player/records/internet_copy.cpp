/*
 * Finds a text by key in three steps: the table here, then the engine, then the key itself. Both
 * public overloads share lookUp() and differ only in the callable that carries the request.
 */
#include "stream-player/records/internet_copy.hpp"

#include <array>
#include <exception>
#include <optional>

namespace zyl::player::InternetCopy {
namespace {

struct Row {
  std::string_view key;
  std::string_view english;
  std::string_view indonesian;
};

constexpr std::array<Row, 2> kRows{{
    {"smart_payload_integrity", "Smart Engine verification failed", "Validasi Smart Engine gagal"},
    {"rtc_input_released", "Connection restored. Enable Capture input to resume control.",
     "Koneksi pulih. Aktifkan Capture input untuk melanjutkan kendali."},
}};

std::optional<std::string> ownText(std::string_view key, bool english) {
  for (const Row& row : kRows) {
    if (row.key == key) return std::string(english ? row.english : row.indonesian);
  }
  return std::nullopt;
}

// `ask` takes the request and returns a JSON value or throws.
template <typename Ask>
std::string lookUp(std::string_view key, bool english, const Ask& ask) {
  // Own rows come first, so they answer even when the engine fails and win over an engine entry
  // with the same key.
  if (auto own = ownText(key, english)) return *own;
  try {
    const auto value = ask(platform::Json{{"op", "internet_copy"}, {"key", std::string(key)}, {"english", english}});
    // A value of another type leaves the try block and ends at the key, just as a caught exception
    // does.
    if (value.is_string()) return value.template get<std::string>();
  } catch (const std::exception&) {
    // An unknown key or a failing service shows the key.
  }
  return std::string(key);
}

}  // namespace

std::string text(std::string_view key, bool english) {
  return lookUp(key, english, [](const platform::Json& request) { return smart::ZYLSmartJSON::checked(request); });
}

std::string text(std::string_view key, bool english, const smart::ZYLSmartJSON::EngineCall& protocol) {
  return lookUp(key, english,
                [&protocol](const platform::Json& request) { return smart::ZYLSmartJSON::call(request, protocol); });
}

}  // namespace zyl::player::InternetCopy
