#pragma once
// The on-screen keyboard for a desktop host's sign-in screen, free of any
// toolkit: four character rows and Shift, Space, Delete, Enter and Close.
// Every key goes to the host as a PC scan code (set 1 make codes) through
// the sign-in coordinator; the panel first says "show", asks for the
// keyboard ("capture", five tries 200 ms apart) and keeps its keys off
// until that is granted, sends one key at a time ("input") and gives the
// keyboard back ("release") when it goes away.
//
// Shared-owned (create()); main queue only. The appearance task is the
// model's own and ends with it; a key's task and the release task hold the
// model and the coordinator weakly, so an answer that comes after the
// model is gone changes nothing. Nothing here logs keys, scan codes or the
// shift state: together they spell a password.
#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/main_task.hpp"
#include "stream-core/receiver/receiver_records.hpp"
#include "stream-ui/look/rules/keyed_task.hpp"
#include "stream-ui/presentation/windows_sign_in_coordinator.hpp"

namespace zyl::ui {

struct ZYLSignInKeyRow {
  std::string_view plain;
  std::string_view shifted;
  int firstScan = 0;  // the key at position i sends firstScan + i in both modes
};

inline constexpr std::array<ZYLSignInKeyRow, 4> kSignInKeyRows{{
    {"1234567890-=", "!@#$%^&*()_+", 2},
    {"qwertyuiop[]", "QWERTYUIOP{}", 16},
    {"asdfghjkl;'", "ASDFGHJKL:\"", 30},
    {"zxcvbnm,./", "ZXCVBNM<>?", 44},
}};

inline constexpr int kSignInSpaceScan = 57;
inline constexpr int kSignInDeleteScan = 14;  // backspace
inline constexpr int kSignInEnterScan = 28;

class ZYLWindowsSignInPanelModel : public std::enable_shared_from_this<ZYLWindowsSignInPanelModel> {
 public:
  static std::shared_ptr<ZYLWindowsSignInPanelModel> create(core::UUID session, std::function<void()> close);
  struct Token {
    explicit Token() = default;
  };
  ZYLWindowsSignInPanelModel(Token, core::UUID session, std::function<void()> close);
  ZYLWindowsSignInPanelModel(const ZYLWindowsSignInPanelModel&) = delete;
  ZYLWindowsSignInPanelModel& operator=(const ZYLWindowsSignInPanelModel&) = delete;

  // The environment's coordinator; none leaves the keys off and sends
  // nothing.
  void setCoordinator(std::weak_ptr<ZYLWindowsSignInCoordinator> coordinator);
  // A new session restarts the appearance task while shown; `captured`
  // stays as it is.
  void setSession(core::UUID session);
  core::UUID session() const { return session_; }

  // The panel came on screen / left it.
  void appeared();
  void disappeared();
  bool shown() const { return appearance_.visible(); }

  // The key at `position` of row `row` (both zero-based) in the current mode.
  void pressCharacter(std::size_t row, std::size_t position);
  void pressShift();
  void pressSpace() { send(kSignInSpaceScan); }
  void pressDelete() { send(kSignInDeleteScan); }
  void pressEnter() { send(kSignInEnterScan); }
  void pressClose();
  // One "input" of `scan`: ignored unless captured, idle and with a
  // coordinator; carries and clears a pending Shift.
  void send(int scan);

  bool captured() const { return captured_; }
  bool shifted() const { return shifted_; }
  bool sending() const { return sending_; }
  // Every key but Close; Close is always enabled.
  bool keysEnabled() const { return captured_ && !sending_; }
  // The row's characters in the current mode, one label per key.
  std::string_view rowText(std::size_t row) const;

  // Labels of the bottom row in the interface language.
  static std::string shiftLabel();
  static std::string spaceLabel();
  static std::string deleteLabel();
  static std::string enterLabel();
  static std::string closeLabel();

  // Told after every change of captured, shifted or sending (the view
  // redraws). May be replaced or cleared at any time.
  void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

 private:
  static platform::MainTask<> appearance(std::weak_ptr<ZYLWindowsSignInPanelModel> weak, core::UUID session);
  static platform::MainTask<> input(std::weak_ptr<ZYLWindowsSignInPanelModel> model,
                                    std::weak_ptr<ZYLWindowsSignInCoordinator> coordinator, core::UUID session,
                                    int scan, bool shifted);
  static platform::MainTask<> release(std::weak_ptr<ZYLWindowsSignInCoordinator> coordinator, core::UUID session);
  void changed();

  core::UUID session_;
  std::function<void()> close_;
  std::weak_ptr<ZYLWindowsSignInCoordinator> coordinator_;
  bool captured_ = false;
  bool shifted_ = false;
  bool sending_ = false;
  std::function<void()> onChange_;
  ZYLKeyedTask<core::UUID> appearance_;
};

}  // namespace zyl::ui
