/*
 * Turns a request for a label into a newly built string, with text() picking between two wordings.
 * Most fixed labels hand it two literals, while the enumeration labels switch on the value first
 * and fall back to the raw value. bitrateLimit() composes both sentences before the choice, and
 * unavailableReason() translates one known sentence and passes others through. A caller that
 * stores a result keeps the language of that moment.
 */
#include "stream-ui/presentation/copy.hpp"

#include <charconv>

#include "stream-ui/presentation/language_preference.hpp"

namespace zyl::ui {

// The conditional picks a view and the string copies it, so the result does not depend on the
// lifetime of the arguments. bitrateLimit() relies on this when it passes local strings.
std::string ZYLCopy::text(std::string_view english, std::string_view indonesian) {
  return std::string(ZYLLanguagePreference::usesIndonesian() ? indonesian : english);
}

bool ZYLCopy::indonesian() { return ZYLLanguagePreference::usesIndonesian(); }

std::string ZYLCopy::settings() { return text("Settings", "Pengaturan"); }
std::string ZYLCopy::settingsInfo() { return text("Settings & Info", "Pengaturan & Info"); }
std::string ZYLCopy::save() { return text("Save", "Simpan"); }
std::string ZYLCopy::thisDevice() { return text("This device", "Perangkat ini"); }
std::string ZYLCopy::requireCode() { return text("Require connection code", "Wajibkan kode koneksi"); }
std::string ZYLCopy::streamingSettings() { return text("Streaming settings", "Pengaturan streaming"); }
std::string ZYLCopy::language() { return text("Language", "Bahasa"); }
std::string ZYLCopy::diagnostics() { return text("Diagnostics", "Diagnostik"); }
std::string ZYLCopy::help() { return text("Help", "Bantuan"); }
std::string ZYLCopy::about() { return text("About", "Tentang"); }

std::string ZYLCopy::starting() { return text("STARTING RECEIVER", "MENYIAPKAN RECEIVER"); }
std::string ZYLCopy::ready() { return text("READY TO RECEIVE STREAM", "SIAP MENERIMA STREAM"); }
std::string ZYLCopy::error() { return text("RECEIVER ERROR", "RECEIVER BERMASALAH"); }
// Skips text(), so no stored preference is read here or in host().
std::string ZYLCopy::player() { return "Player"; }
std::string ZYLCopy::host() { return "Host"; }
std::string ZYLCopy::receiveStream() { return text("Receive stream", "Terima stream"); }
std::string ZYLCopy::sendDirectly() { return text("Send directly", "Kirim langsung"); }
std::string ZYLCopy::deviceCode() { return text("Device code", "Kode perangkat"); }
std::string ZYLCopy::refresh() { return text("Refresh", "Cari ulang"); }
std::string ZYLCopy::cancel() { return text("Cancel", "Batal"); }
std::string ZYLCopy::stop() { return text("Stop", "Hentikan"); }
std::string ZYLCopy::networkUnavailable() { return text("Network unavailable", "Jaringan belum tersedia"); }
std::string ZYLCopy::trustedDevices() { return text("Trusted devices", "Perangkat tepercaya"); }
std::string ZYLCopy::connectFromHost() { return text("Connect from Host", "Hubungkan dari Host"); }
std::string ZYLCopy::activeDevices() { return text("ACTIVE DEVICES ON THE NETWORK", "PERANGKAT AKTIF DI JARINGAN"); }
std::string ZYLCopy::receivers() { return text("RECEIVERS ON THE NETWORK", "RECEIVER DI JARINGAN"); }
std::string ZYLCopy::shareScreen() { return text("Share screen", "Bagikan layar"); }
std::string ZYLCopy::playVideo() { return text("Play video", "Putar video"); }
std::string ZYLCopy::searching() { return text("Searching for devices\u2026", "Mencari perangkat\u2026"); }
std::string ZYLCopy::availableToTV() { return text("AVAILABLE TO TV", "TERSEDIA UNTUK TV"); }
std::string ZYLCopy::fullScreenUnavailable() {
  return text("Full-screen sharing is unavailable on this device.",
              "Berbagi seluruh layar tidak tersedia di perangkat ini.");
}
// The text names this system's own platform neutrally.
std::string ZYLCopy::fullScreenRequiresIOS27() {
  return text("Full-screen sharing requires a newer version of this system.",
              "Berbagi seluruh layar memerlukan versi sistem ini yang lebih baru.");
}
std::string ZYLCopy::noDevices() { return text("No devices found", "Belum ada perangkat ditemukan"); }
std::string ZYLCopy::pairingHint() {
  // The count of four is part of both wordings, so a device code of another length needs both
  // changed.
  return text("Enter the four characters shown on the target device.",
              "Masukkan empat karakter yang tampil pada perangkat tujuan.");
}
std::string ZYLCopy::pairingTitle() { return text("Enter device code", "Masukkan kode perangkat"); }
std::string ZYLCopy::connect() { return text("Connect", "Hubungkan"); }

std::string ZYLCopy::scrollStick(ZYLScrollStick stick) {
  // There is no default case, so a compiler that checks enumeration switches can report a value
  // left out here. For left the result is "Left stick" or "Stick kiri".
  switch (stick.value()) {
    case ZYLScrollStick::none: return text("None", "Tidak ada");
    case ZYLScrollStick::left: return text("Left stick", "Stick kiri");
    case ZYLScrollStick::right: return text("Right stick", "Stick kanan");
  }
  // Reached for a value with no case above; without this return the function would run off its
  // end, which is undefined behaviour. The same fallback closes the other label switches.
  return std::string(stick.rawValue());
}

std::string ZYLCopy::audioChannels(ZYLAudioChannels channels) { return std::string(channels.rawValue()); }

std::string ZYLCopy::cameraLens(ZYLCameraLens lens) {
  switch (lens.value()) {
    case ZYLCameraLens::front: return text("Front camera", "Kamera depan");
    case ZYLCameraLens::back: return text("Back camera", "Kamera belakang");
  }
  return std::string(lens.rawValue());
}

std::string ZYLCopy::cameraProfile(ZYLCameraProfile profile) {
  switch (profile.value()) {
    case ZYLCameraProfile::lowLatency: return text("Low latency", "Latensi rendah");
    case ZYLCameraProfile::balanced: return text("Balanced", "Seimbang");
    case ZYLCameraProfile::quality: return text("Quality", "Kualitas");
  }
  return std::string(profile.rawValue());
}

// ZYLDashboardPresentation::runtime() stores this label as text, so the record keeps the language
// in force when it was made.
std::string ZYLCopy::hostAudioRoute(ZYLHostAudioRoute route) {
  switch (route.value()) {
    case ZYLHostAudioRoute::device: return text("Device audio", "Audio perangkat");
    case ZYLHostAudioRoute::microphone: return text("Microphone", "Mikrofon");
    case ZYLHostAudioRoute::mixed: return text("Device + microphone", "Perangkat + mikrofon");
    case ZYLHostAudioRoute::muted: return text("Muted", "Dibisukan");
  }
  return std::string(route.rawValue());
}

std::string ZYLCopy::framePacing(ZYLFramePacing pacing) {
  switch (pacing.value()) {
    case ZYLFramePacing::lowestLatency: return text("Lowest latency", "Latensi terendah");
    case ZYLFramePacing::balanced: return text("Balanced", "Seimbang");
    case ZYLFramePacing::capped: return text("Capped", "Dibatasi");
    case ZYLFramePacing::smoothest: return text("Smoothest video", "Video paling mulus");
  }
  return std::string(pacing.rawValue());
}

std::string ZYLCopy::bitrateLimit(std::int64_t megabits) {
  char digits[24];  // the 19 digits of the int64 range and a sign
  // The longest output, -9223372036854775808, takes 20 of the 24 bytes, so the conversion cannot
  // run out of room and its error code is not examined. to_chars ignores the locale, so no digit
  // grouping appears.
  const auto written = std::to_chars(digits, digits + sizeof digits, megabits);
  // to_chars writes no terminating zero, so the length must come from the end pointer: for 50 that
  // is digits + 2, which gives the view "50".
  const std::string_view number(digits, static_cast<std::size_t>(written.ptr - digits));
  const std::string english = "No verified profile fits the " + std::string(number) + " Mbps cap.";
  const std::string indonesian =
      "Tidak ada profil terverifikasi yang sesuai dengan plafon " + std::string(number) + " Mbps.";
  // Both strings live until the return, and text() copies the chosen one. For 50 the English
  // result is "No verified profile fits the 50 Mbps cap."
  return text(english, indonesian);
}

std::string ZYLCopy::unavailableReason(std::string_view reason) {
  // The match is exact, including case. The starting capabilities in
  // ZYLDashboardPresentation::runtime() carry this same sentence, so rewording one place alone
  // would leave it untranslated.
  if (reason == "Not available on this device") {
    return text("Not available on this device", "Tidak tersedia pada perangkat ini");
  }
  return std::string(reason);
}

}  // namespace zyl::ui
