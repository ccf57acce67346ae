#pragma once
// The Qt side of the page description's opaque views: a factory that makes
// a widget (and, for a pushed screen, its trailing toolbar items) when the
// renderer asks. The renderer takes ownership of what the view holds.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "stream-ui/settings/rules/page_model.hpp"

namespace zyl::ui {

class ZYLWidgetView final : public ZYLView {
 public:
  ZYLWidgetView(QWidget* widget, std::vector<QWidget*> toolbarItems = {});
  ~ZYLWidgetView() override;  // deletes whatever was not taken

  // Hands the widget over; null once taken.
  QWidget* takeWidget();
  std::vector<QWidget*> takeToolbarItems();

 private:
  QPointer<QWidget> widget_;
  std::vector<QPointer<QWidget>> toolbarItems_;
};

// A factory for `make`, called each time the view is needed.
ZYLViewFactory widgetFactory(std::function<QWidget*()> make);

}  // namespace zyl::ui
