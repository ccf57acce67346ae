#pragma once
// The dashboards' device column: the section header with its refresh
// button, the search message when there is one, then the cards of the
// devices found (in a scroll area without visible scroll bars) or, with
// none, the empty state. Every card is built at once (the lists are short)
// and one card widget is kept per device id across presentations, so a
// reordered or grown list keeps each card, its focus included. Taps call
// `select` with the card's device on the main thread.
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "stream-ui/dashboards/rules/device_list_look.hpp"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace zyl::ui {

class ZYLDeviceCard;
class ZYLSectionHeader;
class ZYLSpinner;

class ZYLDeviceList : public QWidget {
 public:
  ZYLDeviceList(std::string title, const ZYLDashboardPresentation& presentation, std::function<void()> refresh,
                std::function<void(const ZYLDevicePresentation&)> select, QWidget* parent = nullptr);

  // Redraws from a newly published presentation (texts in the language of
  // the call).
  void setPresentation(const ZYLDashboardPresentation& presentation);
  // The header's title, from the next redraw on.
  void setTitle(std::string title) { title_ = std::move(title); }

  ZYLSectionHeader* header() const { return header_; }
  QLabel* searchMessage() const { return message_; }
  QWidget* emptyState() const { return empty_; }
  ZYLSpinner* emptySpinner() const { return emptySpinner_; }
  QLabel* emptyText() const { return emptyText_; }
  QScrollArea* cardArea() const { return scroll_; }
  // The cards shown, in order.
  const std::vector<ZYLDeviceCard*>& cards() const { return cards_; }

 protected:
  bool event(QEvent* event) override;

 private:
  void apply();
  void applyFonts();

  std::string title_;
  ZYLDeviceListLook look_;
  std::function<void()> refresh_;
  std::function<void(const ZYLDevicePresentation&)> select_;
  ZYLSectionHeader* header_;
  QLabel* message_;
  QWidget* empty_;
  ZYLSpinner* emptySpinner_;
  QLabel* emptyText_;
  QScrollArea* scroll_;
  QWidget* cardPage_;
  QVBoxLayout* cardColumn_;
  std::vector<ZYLDeviceCard*> cards_;
};

}  // namespace zyl::ui
