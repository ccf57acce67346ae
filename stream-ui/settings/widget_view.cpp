/*
 * Holds a widget and its toolbar items until the renderer takes them, and deletes in the
 * destructor whatever is still held. The guarded pointers go null when Qt destroys a widget first,
 * so nothing is deleted twice.
 */
#include "stream-ui/settings/widget_view.hpp"

namespace zyl::ui {

ZYLWidgetView::ZYLWidgetView(QWidget* widget, std::vector<QWidget*> toolbarItems) : widget_(widget) {
  for (auto* item : toolbarItems) toolbarItems_.emplace_back(item);
}

ZYLWidgetView::~ZYLWidgetView() {
  delete widget_.data();
  for (auto& item : toolbarItems_) delete item.data();
}

QWidget* ZYLWidgetView::takeWidget() {
  QWidget* widget = widget_;
  widget_ = nullptr;
  return widget;
}

std::vector<QWidget*> ZYLWidgetView::takeToolbarItems() {
  std::vector<QWidget*> items;
  for (auto& item : toolbarItems_) {
    // Items already destroyed elsewhere are skipped, so the result holds no nulls.
    if (item) items.push_back(item);
  }
  toolbarItems_.clear();
  return items;
}

ZYLViewFactory widgetFactory(std::function<QWidget*()> make) {
  return [make = std::move(make)]() -> std::unique_ptr<ZYLView> { return std::make_unique<ZYLWidgetView>(make()); };
}

}  // namespace zyl::ui
