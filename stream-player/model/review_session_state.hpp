#pragma once
// The state of the player's session windows: one entry per computer with a
// session window and the foreground one. Input may be captured only by the
// foreground session while it runs, nothing holds it and the host granted
// input. The small enumerations of the tool windows and settings pages live
// beside it.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "stream-player/model/raw_cases.hpp"

namespace zyl::player {

// What holds a session; the raw values are the status texts shown.
enum class SessionGate { normal, permission, reconnect, source, identity, revoked, unknown };

enum class PlayerTool { devices, diagnostics, permissions };

enum class SettingsCategory { general, video, input, shortcuts, access, network, diagnostics };

template <>
struct RawCases<SessionGate> {
  static constexpr std::array<std::pair<SessionGate, std::string_view>, 7> table{{
      {SessionGate::normal, "Berlangsung"},
      {SessionGate::permission, "Perlu tindakan di Host"},
      {SessionGate::reconnect, "Koneksi terputus"},
      {SessionGate::source, "Sumber terlepas"},
      {SessionGate::identity, "Identitas Host berubah"},
      {SessionGate::revoked, "Akses dicabut"},
      {SessionGate::unknown, "Hasil aksi belum diketahui"},
  }};
};

template <>
struct RawCases<PlayerTool> {
  static constexpr std::array<std::pair<PlayerTool, std::string_view>, 3> table{{
      {PlayerTool::devices, "Perangkat sesi"},
      {PlayerTool::diagnostics, "Diagnostik/Laporan"},
      {PlayerTool::permissions, "Izin sesi"},
  }};
};

template <>
struct RawCases<SettingsCategory> {
  static constexpr std::array<std::pair<SettingsCategory, std::string_view>, 7> table{{
      {SettingsCategory::general, "Umum"},
      {SettingsCategory::video, "Video & audio"},
      {SettingsCategory::input, "Input & perangkat"},
      {SettingsCategory::shortcuts, "Shortcut"},
      {SettingsCategory::access, "Akses & berbagi"},
      {SettingsCategory::network, "Jaringan"},
      {SettingsCategory::diagnostics, "Diagnostik & tentang"},
  }};
};

struct ReviewSession {
  bool paused = false;
  SessionGate gate = SessionGate::normal;
  bool inputGranted = false;
  bool inputCaptured = false;
  std::uint16_t grantedExtras = 0;  // the host's scope mask; 4 is input
  std::string source = "Layar utama";
  bool compact = false;
  bool toolbarBottom = false;

  friend bool operator==(const ReviewSession&, const ReviewSession&) = default;
};

struct ReviewSessionState {
  std::map<std::string, ReviewSession> sessions;
  std::optional<std::string> foreground;

  // Operations on an id without an entry change nothing (open adds it).
  // A new entry (or activation of an existing one), then activate(id).
  void open(const std::string& id, bool input);
  // The previous foreground session is paused and released; the id becomes
  // the foreground and runs, released.
  void activate(const std::string& id);
  // The id becomes the foreground; every other session is released.
  void focus(const std::string& id);
  // Applies `change` to the id's entry, then the input rule.
  void update(const std::string& id, const std::function<void(ReviewSession&)>& change);

  friend bool operator==(const ReviewSessionState&, const ReviewSessionState&) = default;
};

}  // namespace zyl::player
