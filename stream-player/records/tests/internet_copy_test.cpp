/*
 * Checks InternetCopy::text() against fixed texts. The first two tests use the overload without a
 * protocol argument, so keys outside the player's own rows are answered by the real engine, and
 * the expected texts must match what it holds. The last test passes its own callable, which makes
 * the engine step fail in three ways and counts the requests. Together they pin the order of the
 * lookup: own rows, engine, key. A changed wording in the player's table or in the engine fails
 * here until the expected text follows.
 */
#include <gtest/gtest.h>

#include <string>

#include "smart-bridge/protocol/zyl_mac.h"
#include "stream-player/records/internet_copy.hpp"

namespace zyl::player {
namespace {

// Covers one key or more for each step of the lookup. The rtc_input_released rows match in the
// player's table and return before a request is built; the smart_local rows miss there and get
// their text from the engine; no_such_key misses in both and comes back unchanged.
TEST(InternetCopy, OwnRowsThenTheEngineThenTheKey) {
  struct Case {
    const char* key;
    // Passed on as the `english` argument: true asks for English, false for Indonesian.
    bool english;
    const char* text;
  };
  // Adjacent literals join into one string, so the space before a closing quote belongs to the
  // expected text; without it "on the Host" would read "on theHost".
  const Case cases[] = {
      {"rtc_input_released", true, "Connection restored. Enable Capture input to resume control."},
      {"rtc_input_released", false, "Koneksi pulih. Aktifkan Capture input untuk melanjutkan kendali."},
      {"smart_local_unavailable", true,
       "This device does not support ZYL Smart Engine for Local connections yet. Select ZYL Native Engine on the "
       "Host or update the app."},
      {"smart_local_media", false,
       "Pengaturan media ini belum tersedia pada ZYL Smart Engine. Ubah pengaturan media atau pilih ZYL Native "
       "Engine di Host."},
      {"no_such_key", true, "no_such_key"},
  };
  // text() returns a std::string, so this compares contents and not addresses. EXPECT_EQ lets the
  // remaining cases run after a mismatch, and the streamed key tells which one failed.
  for (const auto& c : cases) EXPECT_EQ(InternetCopy::text(c.key, c.english), c.text) << c.key;
}

// Every text of the internet tables, byte for byte, from the real engine:
// "..." is three full stops, "…" is U+2026 and "·" is U+00B7.
TEST(InternetCopy, EveryTableRowInBothLanguages) {
  // Indonesian stands before English here, the reverse of Row in internet_copy.cpp, so a row
  // copied from one table to the other needs its two texts swapped.
  struct Row {
    const char* key;
    const char* indonesian;
    const char* english;
  };
  // clang-format off
  const Row rows[] = {
    // built in, no engine call
    {"smart_payload_integrity", "Validasi Smart Engine gagal", "Smart Engine verification failed"},
    // the engine's own entries
    {"transport_ready", "ZYL Smart Engine", "ZYL Smart Engine"},
    {"smart_internet_failed", "Koneksi Internet ZYL Smart Engine gagal dibentuk. Periksa jaringan, lalu coba lagi.", "The ZYL Smart Engine Internet connection could not be established. Check the network, then try again."},
    {"smart_local_unavailable", "Perangkat ini belum mendukung ZYL Smart Engine untuk koneksi Local. Pilih ZYL Native Engine di Host atau perbarui aplikasi.", "This device does not support ZYL Smart Engine for Local connections yet. Select ZYL Native Engine on the Host or update the app."},
    {"smart_local_media", "Pengaturan media ini belum tersedia pada ZYL Smart Engine. Ubah pengaturan media atau pilih ZYL Native Engine di Host.", "These media settings are not available with ZYL Smart Engine yet. Change the media settings or select ZYL Native Engine on the Host."},
    // activation and pairing
    {"activate", "Aktifkan Internet", "Activate Internet"},
    {"activating", "Mengaktifkan Internet...", "Activating Internet..."},
    {"activated", "Internet aktif untuk perangkat ini.", "Internet is activated for this device."},
    {"partial", "Aktivasi belum selesai. Coba lagi untuk melengkapi perangkat ini.", "Activation is incomplete. Try again to finish activating this device."},
    {"invalid", "Aktivasi perangkat tidak valid atau telah dicabut.", "Device activation is invalid or has been revoked."},
    {"conflict", "Aktivasi Host dan Player tidak dapat digabungkan. Identitas yang sudah ada tetap disimpan.", "Host and Player activation could not be linked. Existing identities were retained."},
    {"unavailable", "Layanan tidak tersedia. Periksa koneksi internet, lalu coba lagi.", "Service unavailable. Check your internet connection, then try again."},
    {"inactive_detail", "Aktifkan perangkat ini untuk menggunakan Internet. Perangkat lain hanya terlihat setelah dipasangkan.", "Activate this device to use Internet. Other devices appear only after pairing."},
    {"throttled", "Terlalu banyak percobaan. Coba lagi dalam {seconds} detik.", "Too many attempts. Try again in {seconds} seconds."},
    {"save", "Simpan", "Save"},
    {"send", "Kirim permintaan", "Send request"},
    {"pair", "Pasangkan", "Pair"},
    {"close", "Tutup", "Close"},
    {"cancel", "Batal", "Cancel"},
    {"review", "Tinjau", "Review"},
    {"reject", "Tolak", "Reject"},
    {"revoke", "Cabut", "Revoke"},
    {"paired", "Perangkat dipasangkan.", "Device paired."},
    {"add_pc", "Tambah PC tepercaya", "Add trusted PC"},
    {"trusted", "Perangkat tepercaya", "Trusted devices"},
    {"expired", "Kedaluwarsa. Buat kode baru.", "Expired. Create a new code."},
    {"waiting", "Menunggu persetujuan {Host}.", "Waiting for {Host} approval."},
    {"new_code", "Buat kode baru", "Create new code"},
    {"copy_code", "Salin kode", "Copy code"},
    {"pair_code", "Kode pasangan", "Pairing code"},
    {"device_id", "ID perangkat: ...{id}", "Device ID: ...{id}"},
    {"pair_title", "Pasangkan {Player}?", "Pair {Player}?"},
    {"code_title", "Buat kode pairing", "Create pairing code"},
    {"create_code", "Buat kode pasangan", "Create pairing code"},
    {"pair_device", "Pasangkan perangkat", "Pair a device"},
    {"code_detail", "Masukkan kode dari Host yang ingin Anda hubungkan.", "Enter the code from the Host you want to connect to."},
    {"pair_detail", "Perangkat ini dapat meminta layar dan audio. Setiap sesi tetap memerlukan persetujuan Anda.", "This device can request screen and audio. Each session still requires your approval."},
    {"revoke_pair", "Cabut pasangan", "Revoke pairing"},
    {"connect_code", "Hubungkan dengan kode", "Connect with code"},
    {"code_invalid", "Kode pasangan tidak valid atau sudah kedaluwarsa.", "Pairing code is invalid or has expired."},
    {"pair_request", "Permintaan pemasangan dari {Player}", "Pairing request from {Player}"},
    {"revoke_title", "Cabut pasangan dengan {device}?", "Revoke pairing with {device}?"},
    {"code_pending", "Menyiapkan kode…", "Preparing code…"},
    {"revoke_detail", "Perangkat akan hilang dari daftar tepercaya dan akses melalui pasangan ini akan dicabut.", "The device will leave the trusted list and access through this pairing will be revoked."},
    {"paired_notice", "{Player} dipasangkan.", "{Player} paired."},
    {"code_subtitle", "Pasangkan Player dengan Host ini melalui Internet.", "Pair a Player with this Host over the Internet."},
    {"qr_accessible", "Kode pairing untuk dipindai", "Pairing code to scan"},
    {"policy_warning", "Perubahan ini menghentikan sesi dan permintaan yang sedang berjalan dengan perangkat ini.", "This change stops active sessions and pending requests for this device."},
    {"qr_instruction", "Pindai QR atau masukkan kode ini di Player Anda.", "Scan the QR or enter this code on your Player."},
    {"qr_unavailable", "QR belum tersedia. Gunakan kode teks.", "QR unavailable. Use the text code."},
    {"device_details", "Detail perangkat", "Device details"},
    {"policy_changed", "Pengaturan kepercayaan berubah. Hubungkan kembali.", "Trust settings changed. Connect again."},
    {"pairing_inputs", "Izin input", "Input permissions"},
    {"code_error_title", "Kode pairing belum dapat dibuat", "Unable to create pairing code"},
    {"permission_mouse", "Mouse", "Mouse"},
    {"permission_keyboard", "Keyboard", "Keyboard"},
    {"permission_gamepad", "Gamepad", "Gamepad"},
    {"preparing_session", "Menyiapkan sesi di {host}...", "Preparing the session on {host}..."},
    {"feature_not_ready", "Fitur belum siap di Host: {feature}.", "Feature not ready on the Host: {feature}."},
    {"code_authorization", "Izin yang dipilih berlaku untuk perangkat yang menggunakan kode ini.", "The selected permissions apply to the device that uses this code."},
    {"code_expired_title", "Kode pairing kedaluwarsa", "Pairing code expired"},
    {"code_expired_detail", "Buat kode baru untuk melanjutkan pairing.", "Create a new code to continue pairing."},
    {"pair_details_pending", "Detail pairing belum tersedia. Muat ulang lalu coba lagi.", "Pairing details are not available yet. Refresh and try again."},
    // sessions
    {"rtc_quality", "Untuk Internet, profil menentukan batas kualitas. Bitrate dan FPS aktual menyesuaikan kondisi koneksi hingga batas tersebut.", "For Internet, the profile sets the quality limits. Actual bitrate and FPS adapt to connection conditions within those limits."},
    {"rtc_bitrate", "Bitrate maksimum: {max} Mbps · Adaptif", "Maximum bitrate: {max} Mbps · Adaptive"},
    {"rtc_auto_bitrate", "Untuk Internet, Otomatis menentukan batas bitrate dari profil. Jika dimatikan, nilai Anda menjadi batas maksimum. Bitrate dan FPS aktual dapat turun saat koneksi padat.", "For Internet, Automatic sets the bitrate limit from the profile. When off, your value is the maximum. Actual bitrate and FPS may decrease during congestion."},
    {"rtc_recovering", "Memulihkan koneksi · Sisa {seconds} detik", "Recovering connection · {seconds} seconds remaining"},
    {"rtc_reconnecting", "Menghubungkan ulang · Sisa {seconds} detik", "Reconnecting · {seconds} seconds remaining"},
    {"rtc_recovering_session", "Memulihkan koneksi", "Recovering connection"},
    {"rtc_reconnecting_session", "Menghubungkan ulang", "Reconnecting"},
    {"rtc_input_released", "Koneksi pulih. Aktifkan Capture input untuk melanjutkan kendali.", "Connection restored. Enable Capture input to resume control."},
    {"rtc_codec_unavailable", "Codec yang dipilih belum tersedia untuk Internet pada pasangan perangkat ini. Pilih codec lain lalu coba lagi.", "The selected codec is not available for Internet on these devices. Choose another codec and try again."},
    // service status
    {"inactive", "Internet belum diaktifkan", "Internet is not activated"},
    {"connecting", "Menghubungkan layanan…", "Connecting to service…"},
    {"connected", "Layanan terhubung", "Service connected"},
    {"auth_failed", "Autentikasi gagal", "Authentication failed"},
    {"auth_detail", "Aktivasi perangkat tidak valid atau telah dicabut. Hubungi operator.", "Device activation is invalid or has been revoked. Contact the operator."},
    {"unavailable_detail", "Periksa koneksi internet, lalu coba lagi.", "Check your internet connection, then try again."},
    {"transport", "Jalur Internet belum siap", "Internet transport is not ready"},
    {"internet", "Internet", "Internet"},
    {"via", "Via internet", "Via internet"},
    {"local", "Local", "Local"},
    {"online", "Online", "Online"},
    {"offline", "Offline", "Offline"},
    {"unknown", "Belum diketahui", "Unknown"},
    {"access", "Akses Internet", "Internet access"},
    {"allow", "Izinkan permintaan Internet", "Allow internet requests"},
    {"allow_detail", "Perangkat tepercaya dapat meminta sesi. Persetujuan Host tetap diperlukan.", "Trusted devices can request a session. Host approval is still required."},
    {"empty", "Belum ada Host tepercaya", "No trusted Hosts"},
    {"empty_detail", "Pasangkan perangkat untuk melihat Host di sini.", "Pair devices to see Hosts here."},
  };
  // clang-format on
  for (const Row& row : rows) {
    // No row expects its own key as the text: "online" gives "Online", for example. A failed
    // engine call, which returns the key, therefore cannot pass as a hit. Placeholders such as
    // {seconds} are expected unfilled, because text() hands out the entry as it is. Besides
    // smart_payload_integrity, rtc_input_released is also answered by the player's table, although
    // it stands among the session texts.
    EXPECT_EQ(InternetCopy::text(row.key, false), row.indonesian) << row.key;
    // The request differs from the one above only in its "english" member, so the two lines
    // together show that the flag selects the language. Rows with equal texts, such as
    // permission_mouse, cannot show that.
    EXPECT_EQ(InternetCopy::text(row.key, true), row.english) << row.key;
  }
}

// Replaces the engine step with a failing service and shows two things for each one: the player's
// own rows never reach the service, and any other key that is asked falls back to itself after a
// single request.
TEST(InternetCopy, OnlyThePlayersOwnRowsAnswerWithoutAWorkingEngine) {
  // Each service fails its own way; replies come from the real engine so
  // the bridge may release them.
  struct Service {
    // Streamed into each expectation, so a failure tells which service was in use.
    const char* name;
    // A function and not a stored reply: each request gets a newly made one, since a reply that
    // has been released cannot be handed out again. A plain function pointer is enough because the
    // lambdas below capture nothing.
    char* (*reply)();
  };
  // The first lambda spells out its return type because a bare nullptr would make it
  // std::nullptr_t, which does not fit the pointer type of `reply`. The last service reaches the
  // is_string() test in lookUp() and not its catch block: the request succeeds, but the value is
  // not a text.
  const Service services[] = {
      {"no reply", []() -> char* { return nullptr; }},
      {"a failure reply", [] { return zyl_mac_protocol(R"({"op":"no_such_operation"})"); }},
      {"a value that is not a text", [] { return zyl_mac_protocol(R"({"op":"local_discovery"})"); }},
  };
  for (const Service& service : services) {
    // Declared inside the loop so that each service starts from 0; the expected counts of 0 and
    // then 1 depend on it.
    int calls = 0;
    // Ignores the request, so every key gets the same kind of reply. The captures by reference
    // hold because the callable is used only within this pass of the loop.
    const smart::ZYLSmartJSON::EngineCall protocol = [&](const char*) {
      // Counted before the reply is made, so a request that ends in a failure still counts.
      ++calls;
      return service.reply();
    };
    // This row and the next ask for both languages of one key, since the flag must work on the
    // player's table without the engine's help.
    EXPECT_EQ(InternetCopy::text("smart_payload_integrity", true, protocol), "Smart Engine verification failed")
        << service.name;
    EXPECT_EQ(InternetCopy::text("smart_payload_integrity", false, protocol), "Validasi Smart Engine gagal")
        << service.name;
    EXPECT_EQ(InternetCopy::text("rtc_input_released", true, protocol),
              "Connection restored. Enable Capture input to resume control.")
        << service.name;
    // Must stand before the "cancel" lookup, which does reach the service; a count taken only
    // afterwards could not tell which key had asked.
    EXPECT_EQ(calls, 0) << service.name << ": the player's own rows ask no engine";
    // The engine has an entry for this key, "Cancel" in the table above. Getting the lower-case
    // "cancel" back therefore proves the fallback to the key and not a hit.
    EXPECT_EQ(InternetCopy::text("cancel", true, protocol), "cancel") << service.name;
    // One lookup makes one request: the failure is not tried again, and the 1 also proves that the
    // key came back after asking and not because the service was skipped.
    EXPECT_EQ(calls, 1) << service.name;
  }
}

}  // namespace
}  // namespace zyl::player
