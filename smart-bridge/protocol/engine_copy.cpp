/*
 * Looks up interface texts by key in three fixed tables and returns the Indonesian or the English
 * wording. Each public copy() is tied to one table, and all three share the same search. A key
 * that its table lacks comes back unchanged instead of raising an error. Nothing is modified after
 * compilation, so calls need no lock and no set-up order.
 */
#include "smart-bridge/protocol/engine_copy.hpp"

#include <algorithm>
#include <array>

namespace zyl::internet {

namespace {

// One text in both languages. Names in braces, such as {seconds}, are plain characters here and
// are returned unfilled, so a caller has to replace them. Both wordings of a row must use the same
// names, and letter case counts: "waiting" contains {Host}, while "preparing_session" contains
// {host}. The views point at string literals, which live as long as the program, so a row owns
// nothing and can be built at compile time.
struct CopyRow {
  // Compared exactly and as a whole, including letter case. It must be unique within its table,
  // because the search stops at the first match and a later duplicate would never be returned.
  std::string_view key;
  // Returned whenever `english` is false. The views stand in this order in every row, and swapping
  // two texts would still compile and show the wrong language.
  std::string_view indonesian;
  std::string_view english;
};

// clang-format off
constexpr std::array<CopyRow, 58> kActivation{{
    {"activate", "Aktifkan Internet",
     "Activate Internet"},
    {"activating", "Mengaktifkan Internet...",
     "Activating Internet..."},
    {"activated", "Internet aktif untuk perangkat ini.",
     "Internet is activated for this device."},
    {"partial", "Aktivasi belum selesai. Coba lagi untuk melengkapi perangkat ini.",
     "Activation is incomplete. Try again to finish activating this device."},
    {"invalid", "Aktivasi perangkat tidak valid atau telah dicabut.",
     "Device activation is invalid or has been revoked."},
    {"conflict", "Aktivasi Host dan Player tidak dapat digabungkan. Identitas yang sudah ada tetap disimpan.",
     "Host and Player activation could not be linked. Existing identities were retained."},
    {"unavailable", "Layanan tidak tersedia. Periksa koneksi internet, lalu coba lagi.",
     "Service unavailable. Check your internet connection, then try again."},
    {"inactive_detail", "Aktifkan perangkat ini untuk menggunakan Internet. Perangkat lain hanya terlihat setelah dipasangkan.",
     "Activate this device to use Internet. Other devices appear only after pairing."},
    {"throttled", "Terlalu banyak percobaan. Coba lagi dalam {seconds} detik.",
     "Too many attempts. Try again in {seconds} seconds."},
    {"save", "Simpan",
     "Save"},
    {"send", "Kirim permintaan",
     "Send request"},
    {"pair", "Pasangkan",
     "Pair"},
    {"close", "Tutup",
     "Close"},
    {"cancel", "Batal",
     "Cancel"},
    {"review", "Tinjau",
     "Review"},
    {"reject", "Tolak",
     "Reject"},
    {"revoke", "Cabut",
     "Revoke"},
    {"paired", "Perangkat dipasangkan.",
     "Device paired."},
    {"add_pc", "Tambah PC tepercaya",
     "Add trusted PC"},
    {"trusted", "Perangkat tepercaya",
     "Trusted devices"},
    {"expired", "Kedaluwarsa. Buat kode baru.",
     "Expired. Create a new code."},
    {"waiting", "Menunggu persetujuan {Host}.",
     "Waiting for {Host} approval."},
    {"new_code", "Buat kode baru",
     "Create new code"},
    {"copy_code", "Salin kode",
     "Copy code"},
    {"pair_code", "Kode pasangan",
     "Pairing code"},
    {"device_id", "ID perangkat: ...{id}",
     "Device ID: ...{id}"},
    {"pair_title", "Pasangkan {Player}?",
     "Pair {Player}?"},
    {"code_title", "Buat kode pairing",
     "Create pairing code"},
    {"create_code", "Buat kode pasangan",
     "Create pairing code"},
    {"pair_device", "Pasangkan perangkat",
     "Pair a device"},
    {"code_detail", "Masukkan kode dari Host yang ingin Anda hubungkan.",
     "Enter the code from the Host you want to connect to."},
    {"pair_detail", "Perangkat ini dapat meminta layar dan audio. Setiap sesi tetap memerlukan persetujuan Anda.",
     "This device can request screen and audio. Each session still requires your approval."},
    {"revoke_pair", "Cabut pasangan",
     "Revoke pairing"},
    {"connect_code", "Hubungkan dengan kode",
     "Connect with code"},
    {"code_invalid", "Kode pasangan tidak valid atau sudah kedaluwarsa.",
     "Pairing code is invalid or has expired."},
    {"pair_request", "Permintaan pemasangan dari {Player}",
     "Pairing request from {Player}"},
    {"revoke_title", "Cabut pasangan dengan {device}?",
     "Revoke pairing with {device}?"},
    {"code_pending", "Menyiapkan kode…",
     "Preparing code…"},
    {"revoke_detail", "Perangkat akan hilang dari daftar tepercaya dan akses melalui pasangan ini akan dicabut.",
     "The device will leave the trusted list and access through this pairing will be revoked."},
    {"paired_notice", "{Player} dipasangkan.",
     "{Player} paired."},
    {"code_subtitle", "Pasangkan Player dengan Host ini melalui Internet.",
     "Pair a Player with this Host over the Internet."},
    {"qr_accessible", "Kode pairing untuk dipindai",
     "Pairing code to scan"},
    {"policy_warning", "Perubahan ini menghentikan sesi dan permintaan yang sedang berjalan dengan perangkat ini.",
     "This change stops active sessions and pending requests for this device."},
    {"qr_instruction", "Pindai QR atau masukkan kode ini di Player Anda.",
     "Scan the QR or enter this code on your Player."},
    {"qr_unavailable", "QR belum tersedia. Gunakan kode teks.",
     "QR unavailable. Use the text code."},
    {"device_details", "Detail perangkat",
     "Device details"},
    {"policy_changed", "Pengaturan kepercayaan berubah. Hubungkan kembali.",
     "Trust settings changed. Connect again."},
    {"pairing_inputs", "Izin input",
     "Input permissions"},
    {"code_error_title", "Kode pairing belum dapat dibuat",
     "Unable to create pairing code"},
    {"permission_mouse", "Mouse",
     "Mouse"},
    {"permission_keyboard", "Keyboard",
     "Keyboard"},
    {"permission_gamepad", "Gamepad",
     "Gamepad"},
    {"preparing_session", "Menyiapkan sesi di {host}...",
     "Preparing the session on {host}..."},
    {"feature_not_ready", "Fitur belum siap di Host: {feature}.",
     "Feature not ready on the Host: {feature}."},
    {"code_authorization", "Izin yang dipilih berlaku untuk perangkat yang menggunakan kode ini.",
     "The selected permissions apply to the device that uses this code."},
    {"code_expired_title", "Kode pairing kedaluwarsa",
     "Pairing code expired"},
    {"code_expired_detail", "Buat kode baru untuk melanjutkan pairing.",
     "Create a new code to continue pairing."},
    {"pair_details_pending", "Detail pairing belum tersedia. Muat ulang lalu coba lagi.",
     "Pairing details are not available yet. Refresh and try again."},
}};

// The array size must follow the number of rows. A row too many does not compile, but a row too
// few does, and leaves an entry whose three views are empty. Every key here starts with "rtc_",
// and the prefix is part of the key: asking for "quality" finds nothing. The figures in braces,
// {max} and {seconds}, have their units in the surrounding text, so a caller supplies the bare
// number.
constexpr std::array<CopyRow, 9> kWebrtc{{
    {"rtc_quality", "Untuk Internet, profil menentukan batas kualitas. Bitrate dan FPS aktual menyesuaikan kondisi koneksi hingga batas tersebut.",
     "For Internet, the profile sets the quality limits. Actual bitrate and FPS adapt to connection conditions within those limits."},
    {"rtc_bitrate", "Bitrate maksimum: {max} Mbps · Adaptif",
     "Maximum bitrate: {max} Mbps · Adaptive"},
    {"rtc_auto_bitrate", "Untuk Internet, Otomatis menentukan batas bitrate dari profil. Jika dimatikan, nilai Anda menjadi batas maksimum. Bitrate dan FPS aktual dapat turun saat koneksi padat.",
     "For Internet, Automatic sets the bitrate limit from the profile. When off, your value is the maximum. Actual bitrate and FPS may decrease during congestion."},
    {"rtc_recovering", "Memulihkan koneksi · Sisa {seconds} detik",
     "Recovering connection · {seconds} seconds remaining"},
    {"rtc_reconnecting", "Menghubungkan ulang · Sisa {seconds} detik",
     "Reconnecting · {seconds} seconds remaining"},
    {"rtc_recovering_session", "Memulihkan koneksi",
     "Recovering connection"},
    {"rtc_reconnecting_session", "Menghubungkan ulang",
     "Reconnecting"},
    {"rtc_input_released", "Koneksi pulih. Aktifkan Capture input untuk melanjutkan kendali.",
     "Connection restored. Enable Capture input to resume control."},
    {"rtc_codec_unavailable", "Codec yang dipilih belum tersedia untuk Internet pada pasangan perangkat ini. Pilih codec lain lalu coba lagi.",
     "The selected codec is not available for Internet on these devices. Choose another codec and try again."},
}};

// Shares no key with the other two tables, so a key sent to the wrong copy() is not found there
// and comes back as itself. Similar names can mislead: "unavailable_detail" is here, while
// "unavailable" belongs to the activation texts. Some texts end in the single character "…" and
// others elsewhere in three dots, as "connecting" and "activating" do, which matters to code that
// compares or trims them.
constexpr std::array<CopyRow, 18> kInternet{{
    {"inactive", "Internet belum diaktifkan",
     "Internet is not activated"},
    {"connecting", "Menghubungkan layanan…",
     "Connecting to service…"},
    {"connected", "Layanan terhubung",
     "Service connected"},
    {"auth_failed", "Autentikasi gagal",
     "Authentication failed"},
    {"auth_detail", "Aktivasi perangkat tidak valid atau telah dicabut. Hubungi operator.",
     "Device activation is invalid or has been revoked. Contact the operator."},
    {"unavailable_detail", "Periksa koneksi internet, lalu coba lagi.",
     "Check your internet connection, then try again."},
    {"transport", "Jalur Internet belum siap",
     "Internet transport is not ready"},
    {"internet", "Internet",
     "Internet"},
    {"via", "Via internet",
     "Via internet"},
    {"local", "Local",
     "Local"},
    {"online", "Online",
     "Online"},
    {"offline", "Offline",
     "Offline"},
    {"unknown", "Belum diketahui",
     "Unknown"},
    {"access", "Akses Internet",
     "Internet access"},
    {"allow", "Izinkan permintaan Internet",
     "Allow internet requests"},
    {"allow_detail", "Perangkat tepercaya dapat meminta sesi. Persetujuan Host tetap diperlukan.",
     "Trusted devices can request a session. Host approval is still required."},
    {"empty", "Belum ada Host tepercaya",
     "No trusted Hosts"},
    {"empty_detail", "Pasangkan perangkat untuk melihat Host di sini.",
     "Pair devices to see Hosts here."},
}};
// clang-format on

// string_view equality compares lengths before bytes.
template <std::size_t N>
std::string lookup(const std::array<CopyRow, N>& table, std::string_view key, bool english) {
  // A linear scan from the first row, so the order of rows affects only speed as long as keys are
  // unique. The key is captured as a view and used only during the search. The array size is a
  // template parameter, which lets tables of 58, 9 and 18 rows share this one function.
  const auto row = std::find_if(table.begin(), table.end(), [key](const CopyRow& r) { return r.key == key; });
  // A missing text shows up as its raw key: looking for "save" among the Internet texts returns
  // "save". Callers therefore cannot tell a missing row from a text that equals its key, and an
  // empty key gives an empty string. The key is copied, so the result does not depend on the
  // caller's buffer.
  if (row == table.end()) return std::string(key);
  // Builds a new string on each call, so a caller can fill in placeholders without changing the
  // table. For "rtc_bitrate" with `english` true it returns "Maximum bitrate: {max} Mbps ·
  // Adaptive", braces included.
  return std::string(english ? row->english : row->indonesian);
}

}  // namespace

namespace activation {
// Searches the activation and pairing texts only. The three copy() functions have the same
// signature and differ just by namespace, so calling the wrong one compiles and returns the key
// instead of a text.
std::string copy(std::string_view key, bool english) { return lookup(kActivation, key, english); }
}  // namespace activation

namespace webrtc {
// Has no fallback to the general Internet texts, so a connection text used through this function
// needs its row in the table of "rtc_" keys.
std::string copy(std::string_view key, bool english) { return lookup(kWebrtc, key, english); }
}  // namespace webrtc

// Lies directly in the enclosing namespace. Inside `activation` or `webrtc` an unqualified copy()
// finds that namespace's own function first, so code there has to qualify the name to reach this
// one.
std::string copy(std::string_view key, bool english) { return lookup(kInternet, key, english); }

}  // namespace zyl::internet
