#pragma once
// The coordinator's hold on one internet panel window: visible while the
// window shows, close() runs the panel's own close, and dropping the hold
// deletes the window. The window may go first with its parent. Main thread.
#include <QPointer>
#include <QWidget>

#include <any>

#include "stream-player/internet/internet_host.hpp"

namespace zyl::player {

template <typename Panel, void (Panel::*Close)()>
class InternetPanelHandle final : public InternetPanel {
 public:
  explicit InternetPanelHandle(Panel* panel) : panel_(panel) {}
  ~InternetPanelHandle() override { delete panel_.data(); }
  InternetPanelHandle(const InternetPanelHandle&) = delete;
  InternetPanelHandle& operator=(const InternetPanelHandle&) = delete;

  bool visible() const override { return panel_ && panel_->isVisible(); }
  void close() override {
    if (panel_) (panel_.data()->*Close)();
  }

 private:
  QPointer<Panel> panel_;
};

// The QWidget* a hook's `parent` holds, else none.
inline QWidget* panelParent(const std::any& parent) {
  QWidget* const* window = std::any_cast<QWidget*>(&parent);
  return window ? *window : nullptr;
}

}  // namespace zyl::player
