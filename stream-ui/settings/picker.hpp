#pragma once
// A choice row: the caption (title 15 medium over a note 12 mist, shown
// when present), a spacer, and a gold drop-down list of the choices in
// order, disabled ones listed but not choosable; padded 16 at the sides,
// at least 58 high. A disabled picker (its own flag or a disabled section
// around it) is inert and drawn at 0.52. A bound value that is not
// among the choices shows none. Drawing sets the list with signals blocked;
// a user's choice writes the binding once (a refused one writes nothing)
// and asks the owner to build again. Main thread only.
#include <QWidget>

#include <functional>

#include "stream-ui/settings/rules/page_model.hpp"

class QComboBox;
class QGraphicsOpacityEffect;

namespace zyl::ui {

class ZYLTokenLabel;

class ZYLSettingsPicker : public QWidget {
 public:
  ZYLSettingsPicker(settings::Picker picker, std::function<void()> changed, QWidget* parent = nullptr);

  void setPicker(settings::Picker picker);
  QComboBox* choices() const { return choices_; }
  ZYLTokenLabel* titleLabel() const { return title_; }
  ZYLTokenLabel* noteLabel() const { return note_; }
  qreal shownOpacity() const;

  static constexpr qreal kDisabledOpacity = 0.52;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void showSelection();
  void applyOpacity();
  settings::Picker picker_;
  std::function<void()> changed_;
  ZYLTokenLabel* title_;
  ZYLTokenLabel* note_;
  QComboBox* choices_;
  QGraphicsOpacityEffect* opacity_;
};

}  // namespace zyl::ui
