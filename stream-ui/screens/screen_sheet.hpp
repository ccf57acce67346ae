#pragma once
// The window-modal dialog a root screen shows the session view or the
// launch mode sheet in: the view fills it and closes it through the
// dismiss action it is handed. Escape and the window's close button close
// it as a swipe down would. Made for one opening: it deletes itself once
// closed, the view with it. Main thread only.
#include <QDialog>
#include <QPointer>

#include <functional>

namespace zyl::ui {

class ZYLScreenSheet : public QDialog {
 public:
  static constexpr QSize kSize{430, 780};

  // Opens `view` (anything with setDismiss) over `parent`'s window without
  // blocking.
  template <class View>
  static ZYLScreenSheet* present(QWidget* parent, View* view, QSize size = kSize) {
    auto* sheet = new ZYLScreenSheet(parent, view, size);
    QPointer<ZYLScreenSheet> guarded(sheet);
    // Closed later than the call: the button that asks is inside the sheet.
    view->setDismiss([guarded] {
      if (guarded) guarded->done(QDialog::Accepted);
    });
    sheet->open();
    return sheet;
  }

  QWidget* view() const { return view_; }

 private:
  ZYLScreenSheet(QWidget* parent, QWidget* view, QSize size);
  QWidget* view_;
};

}  // namespace zyl::ui
