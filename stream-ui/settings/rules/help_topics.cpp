/*
 * Holds the help texts of both languages, each list a static local of its own accessor, so a
 * language that is not asked for is not built. The accessors do not look at the language setting;
 * the caller decides which one to call. The last topic of each list takes its first paragraph from
 * contact(), which reads the configured product links, while the other texts are literals. That
 * read happens while the list is being built, once per list, and its result then stays in the
 * list.
 */
#include "stream-ui/settings/rules/help_topics.hpp"

#include "stream-ui/settings/rules/product_links.hpp"

namespace zyl::ui {
namespace {

// Serves both languages, as the label reads the same in each. Because it is a function and not a
// namespace-scope constant, the links are read when a list is first asked for and not during
// static initialisation, where the order between source files is not fixed. It must not reach
// english() or indonesian() itself: entering a static's initialisation again from inside it is
// undefined behaviour.
std::string contact() { return "Email: " + ZYLProductLinks::configured().supportEmail; }

}  // namespace

// The first call runs the whole initialiser, contact() included; later calls hand back the same
// object. If that build throws, for instance when memory runs out, the static counts as not built
// and the next call tries again. A support address that changes after a finished build does not
// show up here, since the joined paragraph is what is stored.
const std::vector<ZYLHelpTopic>& ZYLHelpTopic::english() {
  // Each entry fills ZYLHelpTopic by position: title, summary, symbol, then the paragraphs in
  // their own braces. The first three are all strings, so swapping two of them still compiles.
  // Neighbouring literals are joined and only a comma starts a new paragraph: the first topic's
  // six literals make three paragraphs, and a lost comma would quietly make two. A continued
  // literal ends in a space, or the words at the join would run together. Control names such as
  // Touchscreen as trackpad are plain text, so renaming that switch on the input screen needs an
  // edit here too.
  static const std::vector<ZYLHelpTopic> topics{
      {"Getting started",
       "Pair a Player with a Host and begin a session.",
       "sparkles",
       {"Keep the Linux Player and the source Host on the same trusted local network. Open the Host and wait until it "
        "reports that it is ready.",
        "Select the Host, enter its four-character device code only when requested, then choose Desktop or an "
        "available Steam game. Pairing alone never starts a stream.",
        "Use Stop in the streaming session to disconnect cleanly. A Host marked Busy must finish its current session "
        "first."}},
      {"Host not found or connection fails",
       "Check local-network access, host status, and pairing.",
       "network.slash",
       {"Confirm Local Network access is enabled for ZYL Stream and that Guest Wi-Fi, client isolation, a VPN, or a "
        "firewall is not blocking device-to-device traffic.",
        "Tap Refresh and wait for the search to finish. If the Host appears but pairing fails, recheck the code shown "
        "on the destination device and note any exact error message.",
        "Open Diagnostics to inspect discovery, reachability, decoder, and controller status before contacting "
        "support."}},
      {"Picture and sound",
       "Resolve quality, frame pacing, HDR, and audio issues.",
       "play.rectangle",
       {"For stutter or slow response, lower resolution, frame rate, or bitrate and reduce other network activity. "
        "Ethernet or 5/6 GHz Wi-Fi is preferred.",
        "For a black picture, reconnect and choose a codec supported by both devices. HDR, AV1, surround audio, and "
        "other capability-gated options remain disabled when unavailable.",
        "For missing audio, check both device volumes and the Host audio route. Performance Statistics can show FPS, "
        "RTT, packet loss, queue depth, and audio underruns during a session."}},
      {"Remote and controller",
       "Configure touch, pointer, keyboard, and game controllers.",
       "gamecontroller",
       {"Connect supported controllers in Linux system settings, then open Input & Controllers. Test Gamepad shows "
        "live buttons, sticks, triggers, and vibration for the selected controller.",
        "On this device, direct touch maps the screen to the remote display. Touchscreen as trackpad instead sends "
        "relative pointer movement.",
        "Keyboard, mouse, rumble, lights, touchpad, and adaptive-trigger support depend on the controller, Linux, "
        "Host, and active application."}},
      {"Share from mobile Host",
       "Use system screen broadcast or import a video.",
       "rectangle.on.rectangle",
       {"Switch to Host, select and pair a receiver, then choose Share Screen or Play Video. Receiver pairing may be "
        "code-free when that receiver has disabled its requirement.",
        "Share Screen uses the Linux system capture permission. Play Video reads only the file selected through the "
        "system picker and keeps security-scoped access for the session.",
        "Stop sharing before opening sensitive information. The television client is Player-only and cannot act as a "
        "mobile Host."}},
      {"Privacy",
       "Learn what is shared during local streaming.",
       "hand.raised",
       {"Streaming media, input, pairing, and controller feedback travel between devices you choose on the local "
        "network. Use only devices and networks you trust.",
        "Screen sharing can include anything visible or audible in the captured content. Pairing codes and "
        "credentials should never be sent to support.",
        "Open About & Legal for the currently published privacy, terms, and third-party documents."}},
      {"Contact support",
       "Send diagnostics with a clear problem description.",
       "envelope",
       {contact(),
        "Include the ZYL Stream version, device model, OS version, Host version, connection type, steps before the "
        "issue, and the exact visible error.",
        "Screenshots are useful after hiding private information. Never send passwords, pairing codes, payment "
        "details, or private stream content."}},
  };
  // The reference stays valid until static objects are destroyed at exit, so a caller may keep it,
  // or a pointer to one topic, between page builds.
  return topics;
}

// Has its own static and its own first call, apart from english(). Switching the language at run
// time builds this list then and leaves the English one in place, so references into either stay
// good. contact() runs again for it, so each list holds its own copy of the address line.
const std::vector<ZYLHelpTopic>& ZYLHelpTopic::indonesian() {
  // Topics match the English list by place only, and no code checks it. A topic added, dropped or
  // moved in one list needs the same edit at the same index in the other, as at index 1, where
  // both carry network.slash. Test Gamepad stays in English inside the text, matching the row
  // title the input screen shows in both languages.
  static const std::vector<ZYLHelpTopic> topics{
      {"Mulai streaming",
       "Pasangkan Player dengan Host dan mulai sesi.",
       "sparkles",
       {"Hubungkan Linux Player dan Host sumber ke jaringan lokal tepercaya yang sama. Buka Host dan tunggu sampai "
        "statusnya siap.",
        "Pilih Host, masukkan kode perangkat empat karakter hanya jika diminta, lalu pilih Desktop atau game Steam "
        "yang tersedia. Pairing tidak langsung memulai stream.",
        "Gunakan Hentikan pada sesi streaming untuk memutuskan koneksi dengan benar. Host berstatus Sibuk harus "
        "menyelesaikan sesi aktifnya terlebih dahulu."}},
      {"Host tidak ditemukan atau koneksi gagal",
       "Periksa jaringan lokal, status Host, dan pairing.",
       "network.slash",
       {"Pastikan akses Jaringan Lokal aktif untuk ZYL Stream serta Guest Wi-Fi, isolasi klien, VPN, atau firewall "
        "tidak memblokir koneksi antarperangkat.",
        "Ketuk Cari ulang dan tunggu pencarian selesai. Jika Host terlihat tetapi pairing gagal, periksa kembali kode "
        "pada perangkat tujuan dan catat pesan kesalahannya.",
        "Buka Diagnostik untuk memeriksa discovery, keterjangkauan, decoder, dan controller sebelum menghubungi "
        "dukungan."}},
      {"Gambar dan suara",
       "Atasi masalah kualitas, frame pacing, HDR, dan audio.",
       "play.rectangle",
       {"Jika gambar tersendat atau respons lambat, turunkan resolusi, frame rate, atau bitrate dan kurangi aktivitas "
        "jaringan lain. Gunakan Ethernet atau Wi-Fi 5/6 GHz bila tersedia.",
        "Jika layar hitam, hubungkan ulang dan pilih codec yang didukung kedua perangkat. HDR, AV1, surround, dan opsi "
        "berbasis kemampuan tetap nonaktif saat tidak tersedia.",
        "Jika tidak ada suara, periksa volume kedua perangkat dan rute audio Host. Statistik Performa menampilkan FPS, "
        "RTT, packet loss, antrean, dan audio underrun."}},
      {"Remote dan controller",
       "Atur sentuh, pointer, keyboard, dan game controller.",
       "gamecontroller",
       {"Hubungkan controller yang didukung melalui pengaturan sistem Linux, lalu buka Input & Controllers. Test "
        "Gamepad menampilkan tombol, stick, trigger, dan getaran secara langsung.",
        "Di perangkat ini, sentuh langsung memetakan layar ke tampilan remote. Mode trackpad mengirim gerakan pointer "
        "relatif.",
        "Dukungan keyboard, mouse, getaran, lampu, touchpad, dan adaptive trigger bergantung pada controller, Linux, "
        "Host, dan aplikasi aktif."}},
      {"Berbagi dari Host mobile",
       "Gunakan broadcast layar sistem atau impor video.",
       "rectangle.on.rectangle",
       {"Pindah ke Host, pilih dan pasangkan receiver, lalu pilih Bagikan Layar atau Putar Video. Pairing receiver "
        "bisa tanpa kode jika persyaratan kode dinonaktifkan pada receiver tersebut.",
        "Bagikan Layar memakai izin capture sistem Linux. Putar Video hanya membaca file yang dipilih melalui pemilih "
        "sistem selama sesi.",
        "Hentikan berbagi sebelum membuka informasi sensitif. Klien TV hanya berfungsi sebagai Player."}},
      {"Privasi",
       "Pelajari data yang dibagikan saat streaming lokal.",
       "hand.raised",
       {"Media stream, input, pairing, dan feedback controller berjalan antarperangkat yang Anda pilih di jaringan "
        "lokal. Gunakan hanya perangkat dan jaringan tepercaya.",
        "Berbagi layar dapat menyertakan semua yang terlihat atau terdengar dalam konten yang direkam. Jangan pernah "
        "mengirim kode pairing atau kredensial ke dukungan.",
        "Buka Tentang & Legal untuk dokumen privasi, ketentuan, dan pihak ketiga terbaru."}},
      {"Hubungi dukungan",
       "Kirim diagnostik dengan deskripsi masalah yang jelas.",
       "envelope",
       {contact(),
        "Sertakan versi ZYL Stream, model perangkat, versi OS dan Host, jenis koneksi, langkah sebelum masalah, serta "
        "pesan kesalahan yang terlihat.",
        "Screenshot berguna setelah informasi pribadi disembunyikan. Jangan kirim kata sandi, kode pairing, detail "
        "pembayaran, atau isi stream pribadi."}},
  };
  // As in english(), callers share this one const object; one that wants to alter a text has to
  // copy the topic first.
  return topics;
}

}  // namespace zyl::ui
