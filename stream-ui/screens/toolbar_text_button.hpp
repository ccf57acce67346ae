#pragma once
// A toolbar's text button ("Done", "Cancel"): the title (16 medium) in gold
// on the bar, as high as the bar. Main thread only.
#include <QToolButton>

#include <string>

namespace zyl::ui {

class ZYLToolbarTextButton : public QToolButton {
 public:
  explicit ZYLToolbarTextButton(const std::string& title, QWidget* parent = nullptr);

 protected:
  bool event(QEvent* event) override;

 private:
  void applyFont();
};

}  // namespace zyl::ui
