#pragma once
// The pairing sheet's own button: the title (15 bold) centred, ink on gold
// (the pressed colour while held) for the main action or white on the card
// colour, at least 46 high, radius 12, 0.86 opaque while pressed. It has no
// look for being disabled; a disabled one only ignores clicks. Main thread
// only.
#include <QAbstractButton>

#include <string>

namespace zyl::ui {

class ZYLSpinner;

class ZYLSheetButton : public QAbstractButton {
 public:
  ZYLSheetButton(std::string title, bool primary, QWidget* parent = nullptr);

  bool primary() const { return primary_; }
  // The title gives way to a spinner (the text colour) while busy.
  void setBusy(bool busy);
  bool busy() const { return busy_; }
  ZYLSpinner* spinner() const { return spinner_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QFont titleFont() const;
  bool primary_;
  bool busy_ = false;
  ZYLSpinner* spinner_;
};

}  // namespace zyl::ui
