#pragma once
// One host on the television: a TV button (not gold) holding the platform
// tile, the name with its Steam and game-controller badges, the detail line
// and, when selected, a check mark at the trailing edge. Enabled only while
// the host is online; an offline host is drawn at 0.55 over the button's
// own dimming. Main thread only.
#include <functional>

#include "stream-ui/presentation/device_presentation.hpp"
#include "stream-ui/tv/impl/tv_button.hpp"

namespace zyl::ui {

class ZYLTVSymbol;
class ZYLTVText;

inline constexpr double kTVOfflineOpacity = 0.55;

class ZYLTVHostCard : public ZYLTVButton {
 public:
  ZYLTVHostCard(ZYLDevicePresentation device, bool selected, std::function<void()> action, QWidget* parent = nullptr);

  void setDevice(ZYLDevicePresentation device, bool selected, std::function<void()> action);
  const ZYLDevicePresentation& device() const { return device_; }
  bool selected() const { return selected_; }

  // What the tile shows: an image resource's name, or the symbol's.
  const std::string& markName() const { return markName_; }
  bool markIsSymbol() const { return markIsSymbol_; }
  // The badges after the name, in their order ("tv_steam", "gamecontroller").
  std::vector<std::string> badges() const;
  QWidget* steamBadge() const { return steam_; }
  ZYLTVSymbol* gamepadBadge() const { return gamepad_; }
  QWidget* checkmark() const;
  ZYLTVText* nameText() const { return name_; }
  ZYLTVText* detailText() const { return detail_; }
  QWidget* tile() const { return tile_; }

 private:
  void rebuild();
  ZYLDevicePresentation device_;
  bool selected_;
  std::string markName_;
  bool markIsSymbol_ = false;
  QWidget* tile_ = nullptr;
  ZYLTVText* name_ = nullptr;
  QWidget* steam_ = nullptr;
  ZYLTVSymbol* gamepad_ = nullptr;
  ZYLTVText* detail_ = nullptr;
  ZYLTVSymbol* check_ = nullptr;
};

// A numbered step: the number (21 bold gold) in a 52 × 52 gold ring of
// width 4, then the title (24 bold gold) over the detail (20 regular, at
// most two lines). The row spans the width it is given and hugs its
// leading edge.
class ZYLTVStep : public QWidget {
 public:
  ZYLTVStep(std::string number, std::string title, std::string detail, QWidget* parent = nullptr);
  void setTexts(std::string number, std::string title, std::string detail);
  ZYLTVText* detailText() const { return detail_; }
  ZYLTVText* titleText() const { return title_; }
  QWidget* badge() const { return badge_; }

 private:
  QWidget* badge_ = nullptr;
  ZYLTVText* title_ = nullptr;
  ZYLTVText* detail_ = nullptr;
};

}  // namespace zyl::ui
