#pragma once
// The host role's dashboard on the two-column layout. Left, 10 apart: the
// title, the upper-cased code label and the code boxes when a code is
// required, the compact pill of hostStatus(), the trusted-devices widget
// (handed in and placed unchanged) and the space left. Right, centred, 8
// apart: the list of receivers, the note when this device cannot share its
// whole screen, and the row of the two actions of hostActions(), laid out
// by one box layout that turns vertical for accessibility text sizes, so
// the two buttons stay the same widgets. The row ignores taps until a
// receiver is selected. apply() redraws in place; a new language or text
// size shows there. Main thread only.
#include <QWidget>

#include <array>
#include <functional>

#include "stream-ui/dashboards/rules/dashboard_texts.hpp"

class QBoxLayout;
class QLabel;

namespace zyl::ui {

class ZYLAdaptiveDashboard;
class ZYLCodeBoxes;
class ZYLDeviceList;
class ZYLMobileAction;
class ZYLStatusPill;

class ZYLHostDashboard : public QWidget {
 public:
  ZYLHostDashboard(const ZYLDashboardPresentation& presentation, bool landscape, std::function<void()> refresh,
                   std::function<void(const ZYLDevicePresentation&)> selectDevice, std::function<void()> shareScreen,
                   std::function<void()> playVideo, std::function<void()> stop, QWidget* trustedDevices,
                   std::function<void()> viewSession, QWidget* parent = nullptr);

  void apply(const ZYLDashboardPresentation& presentation, bool landscape);

  ZYLAdaptiveDashboard* columns() const { return columns_; }
  QLabel* title() const { return title_; }
  QLabel* codeLabel() const { return codeLabel_; }
  ZYLCodeBoxes* codeBoxes() const { return codeBoxes_; }
  ZYLStatusPill* statusPill() const { return pill_; }
  ZYLDeviceList* deviceList() const { return list_; }
  QLabel* requirementNote() const { return note_; }
  QWidget* actionRow() const { return row_; }
  QBoxLayout* actionLayout() const { return rowLayout_; }
  const std::array<ZYLMobileAction*, 2>& actions() const { return actions_; }

 protected:
  bool event(QEvent* event) override;

 private:
  QWidget* buildLeft();
  QWidget* buildRight();
  void redraw();
  void applyEnvironment();
  std::function<void()> actionFor(ZYLHostActionKind kind) const;

  ZYLDashboardPresentation presentation_;
  std::function<void()> refresh_;
  std::function<void(const ZYLDevicePresentation&)> selectDevice_;
  std::function<void()> shareScreen_;
  std::function<void()> playVideo_;
  std::function<void()> stop_;
  std::function<void()> viewSession_;
  QWidget* trusted_;
  QLabel* title_ = nullptr;
  QLabel* codeLabel_ = nullptr;
  ZYLCodeBoxes* codeBoxes_ = nullptr;
  ZYLStatusPill* pill_ = nullptr;
  ZYLDeviceList* list_ = nullptr;
  QLabel* note_ = nullptr;
  QWidget* row_ = nullptr;
  QBoxLayout* rowLayout_ = nullptr;
  std::array<ZYLMobileAction*, 2> actions_{};
  ZYLAdaptiveDashboard* columns_ = nullptr;
};

}  // namespace zyl::ui
