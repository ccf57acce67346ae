#pragma once
// The player role's dashboard on the two-column layout. Left, 8 apart: the
// title, the receiver's compact status pill, the trusted-devices widget
// (handed in and placed unchanged), a fixed gap (6 side by side, 14
// stacked), the upper-cased code label and the code boxes when a code is
// required, the feature banner, the "Streaming session" action while
// streaming, and at least 4 points of space. Right: the list of hosts.
// apply() redraws in place from a new presentation, in the language and
// text size current then. Main thread only; the banner's timing needs the
// platform's main queue.
#include <QWidget>

#include <functional>
#include <vector>

#include "stream-ui/presentation/dashboard_presentation.hpp"

class QLabel;
class QVBoxLayout;

namespace zyl::ui {

class ZYLAdaptiveDashboard;
class ZYLCodeBoxes;
class ZYLDeviceList;
class ZYLMobileAction;
class ZYLPromotion;
class ZYLStatusPill;

class ZYLPlayerDashboard : public QWidget {
 public:
  ZYLPlayerDashboard(const ZYLDashboardPresentation& presentation, bool landscape, std::function<void()> refresh,
                     std::function<void(const ZYLDevicePresentation&)> selectDevice,
                     std::function<void()> viewSession, QWidget* trustedDevices, QWidget* parent = nullptr);

  void apply(const ZYLDashboardPresentation& presentation, bool landscape);

  ZYLAdaptiveDashboard* columns() const { return columns_; }
  QWidget* leftColumn() const;
  // The left column's widgets in order, those shown only.
  std::vector<QWidget*> leftChildren() const;
  QLabel* title() const { return title_; }
  ZYLStatusPill* statusPill() const { return pill_; }
  QWidget* gap() const { return gap_; }
  QLabel* codeLabel() const { return codeLabel_; }
  ZYLCodeBoxes* codeBoxes() const { return codeBoxes_; }
  ZYLPromotion* promotion() const { return promotion_; }
  ZYLMobileAction* sessionAction() const { return session_; }
  ZYLDeviceList* deviceList() const { return list_; }

 protected:
  bool event(QEvent* event) override;

 private:
  QWidget* buildLeft();
  QWidget* buildRight();
  void redraw();
  void applyFonts();

  ZYLDashboardPresentation presentation_;
  bool landscape_;
  std::function<void()> refresh_;
  std::function<void(const ZYLDevicePresentation&)> selectDevice_;
  std::function<void()> viewSession_;
  QWidget* trusted_;
  QVBoxLayout* leftLayout_ = nullptr;
  QLabel* title_ = nullptr;
  ZYLStatusPill* pill_ = nullptr;
  QWidget* gap_ = nullptr;
  QLabel* codeLabel_ = nullptr;
  ZYLCodeBoxes* codeBoxes_ = nullptr;
  ZYLPromotion* promotion_ = nullptr;
  ZYLMobileAction* session_ = nullptr;
  ZYLDeviceList* list_ = nullptr;
  ZYLAdaptiveDashboard* columns_ = nullptr;
};

}  // namespace zyl::ui
