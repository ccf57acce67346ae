#include "stream-player/internet/pairing_qr.hpp"

#include <qrencode.h>

#include <memory>

namespace zyl::player {

std::optional<PairingQr> PairingQr::encode(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const std::unique_ptr<QRcode, decltype(&QRcode_free)> symbol(
      QRcode_encodeData(static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()), 0,
                        QR_ECLEVEL_M),
      &QRcode_free);
  if (!symbol || symbol->width <= 0) return std::nullopt;
  PairingQr made;
  made.width = symbol->width;
  const auto count = static_cast<std::size_t>(symbol->width) * static_cast<std::size_t>(symbol->width);
  made.modules.resize(count);
  // The low bit of each byte is the module's colour; the others say what it is part of.
  for (std::size_t index = 0; index < count; ++index) made.modules[index] = symbol->data[index] & 1U;
  return made;
}

}  // namespace zyl::player
