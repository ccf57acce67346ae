#include "smart-bridge/protocol/impl/operations.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "smart-bridge/contract/contract_numbers.hpp"
#include "smart-bridge/contract/engine_text.hpp"
#include "smart-bridge/local/local_envelope.hpp"
#include "smart-bridge/protocol/engine_copy.hpp"

namespace zyl::protocol::services {

namespace {

struct EngineText {
  std::string_view key;
  std::string_view indonesian;
  std::string_view english;
};

// Engine-wide texts, answered before any table is asked.
// clang-format off
constexpr std::array<EngineText, 4> kEngineTexts{{
    {"transport_ready", "ZYL Smart Engine",
     "ZYL Smart Engine"},
    {"smart_internet_failed", "Koneksi Internet ZYL Smart Engine gagal dibentuk. Periksa jaringan, lalu coba lagi.",
     "The ZYL Smart Engine Internet connection could not be established. Check the network, then try again."},
    {"smart_local_unavailable", "Perangkat ini belum mendukung ZYL Smart Engine untuk koneksi Local. Pilih ZYL Native Engine di Host atau perbarui aplikasi.",
     "This device does not support ZYL Smart Engine for Local connections yet. Select ZYL Native Engine on the Host or update the app."},
    {"smart_local_media", "Pengaturan media ini belum tersedia pada ZYL Smart Engine. Ubah pengaturan media atau pilih ZYL Native Engine di Host.",
     "These media settings are not available with ZYL Smart Engine yet. Change the media settings or select ZYL Native Engine on the Host."},
}};
// clang-format on

}  // namespace

Json hash(const Json& request) {
  return internet::public_digest(platform::writeJsonSorted(request.at("value")));
}

Json internet_copy(const Json& request) {
  const auto key = request.at("key").get<std::string>();
  const bool english = request.at("english").get<bool>();
  const auto direct = std::find_if(kEngineTexts.begin(), kEngineTexts.end(),
                                   [&key](const EngineText& text) { return text.key == key; });
  if (direct != kEngineTexts.end()) return english ? direct->english : direct->indonesian;
  // A table that does not hold the key answers the key itself.
  std::string text = internet::activation::copy(key, english);
  if (text == key) text = internet::webrtc::copy(key, english);
  if (text == key) text = internet::copy(key, english);
  return text;
}

Json local_discovery(const Json&) {
  return Json{{"port", local::receiver_discovery_port},
              {"probe", "ZYL_STREAM_LOCAL_ACCESS_V2"},
              {"header",
               {{"product", local::kLocalAccessProduct},
                {"version", contract::local_access},
                {"protocolVersion", 2},
                {"localAccessVersion", contract::local_access}}}};
}

}  // namespace zyl::protocol::services
