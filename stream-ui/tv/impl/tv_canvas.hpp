#pragma once
// What the television shows when no sheet, alert or stream is up: a fixed
// 1920 × 1080 stage on the gradient with the header, the receiver column
// (pill, instruction, the code or its absence, two rotating feature lines),
// the host panel (settings and refresh buttons over the host cards, or the
// empty state) and the usage guide, each region at its own place and size.
// It reads the presentation and hands back three actions; its one
// behaviour of its own is the feature rotation. Focus moves by position
// (ZYLTVFocusScope); Escape is left to the root screen. Main thread only;
// the timed parts need the platform's main queue.
#include <QWidget>

#include <functional>
#include <vector>

#include "stream-ui/look/rules/feature_rotation.hpp"
#include "stream-ui/presentation/dashboard_presentation.hpp"

class QScrollArea;
class QVBoxLayout;

namespace zyl::ui {

class ZYLCodeBoxes;
class ZYLLogo;
class ZYLRunningText;
class ZYLSpinner;
class ZYLStatusPill;
class ZYLTVButton;
class ZYLTVFocusScope;
class ZYLTVHostCard;
class ZYLTVStep;
class ZYLTVSymbol;
class ZYLTVText;

// The regions on the stage.
inline constexpr QRect kTVHeaderRect{60, 67, 900, 230};
inline constexpr QRect kTVReceiverRect{59, 302, 920, 430};
inline constexpr QRect kTVHostPanelRect{1040, 67, 835, 666};
inline constexpr QRect kTVUsageGuideRect{60, 771, 1434, 233};

class ZYLTVCanvas : public QWidget {
 public:
  ZYLTVCanvas(ZYLDashboardPresentation presentation, std::function<void()> settings, std::function<void()> refresh,
              std::function<void(const ZYLDevicePresentation&)> selectDevice, QWidget* parent = nullptr);
  ~ZYLTVCanvas() override;

  // A newly published presentation (or a new language): every text is
  // chosen again, cards are kept by id and the feature index stays.
  void apply(ZYLDashboardPresentation presentation);

  std::size_t promotionIndex() const { return rotation_.index(); }
  bool promotionTitleComplete() const { return titleComplete_; }
  bool promotionBodyComplete() const { return bodyComplete_; }

  ZYLTVFocusScope& focusScope() const { return *scope_; }
  ZYLTVButton* settingsButton() const { return settings_; }
  ZYLTVButton* refreshButton() const { return refresh_; }
  const std::vector<ZYLTVHostCard*>& cards() const { return cards_; }
  QWidget* header() const { return header_; }
  QWidget* receiverColumn() const { return receiver_; }
  QWidget* hostPanel() const { return panel_; }
  QWidget* usageGuide() const { return guide_; }
  ZYLStatusPill* pill() const { return pill_; }
  ZYLRunningText* promotionTitle() const { return promotionTitle_; }
  ZYLRunningText* promotionBody() const { return promotionBody_; }
  ZYLCodeBoxes* codeBoxes() const { return codeBoxes_; }
  QWidget* lockRow() const { return lockRow_; }
  QWidget* instruction() const;
  QWidget* scrollHint() const { return hint_; }
  QWidget* emptyState() const { return empty_; }
  ZYLSpinner* emptySpinner() const { return emptySpinner_; }
  ZYLTVText* emptyTitle() const { return emptyTitle_; }
  ZYLTVText* emptyDownload() const { return emptyDownload_; }
  ZYLSpinner* refreshSpinner() const { return refreshSpinner_; }
  ZYLTVSymbol* refreshSymbol() const { return refreshSymbol_; }
  QScrollArea* hostList() const { return list_; }

  QSize sizeHint() const override { return {1920, 1080}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void buildHeader();
  void buildReceiver();
  void buildPanel();
  void buildGuide();
  void applyTexts();
  void applyHosts();
  void followPromotion();
  void followEnvironment();

  ZYLDashboardPresentation presentation_;
  std::function<void()> settingsAction_;
  std::function<void()> refreshAction_;
  std::function<void(const ZYLDevicePresentation&)> selectDevice_;
  bool titleComplete_ = false;
  bool bodyComplete_ = false;

  QWidget* header_ = nullptr;
  ZYLTVText* deviceName_ = nullptr;
  ZYLTVText* headerLine_ = nullptr;

  QWidget* receiver_ = nullptr;
  ZYLStatusPill* pill_ = nullptr;
  ZYLTVText* connect_ = nullptr;
  ZYLTVText* instruction_ = nullptr;
  ZYLCodeBoxes* codeBoxes_ = nullptr;
  QWidget* lockRow_ = nullptr;
  ZYLTVText* lockText_ = nullptr;
  ZYLRunningText* promotionTitle_ = nullptr;
  ZYLRunningText* promotionBody_ = nullptr;

  QWidget* panel_ = nullptr;
  ZYLTVText* heading_ = nullptr;
  ZYLTVButton* settings_ = nullptr;
  ZYLTVText* settingsText_ = nullptr;
  ZYLTVButton* refresh_ = nullptr;
  ZYLTVText* refreshText_ = nullptr;
  ZYLSpinner* refreshSpinner_ = nullptr;
  ZYLTVSymbol* refreshSymbol_ = nullptr;
  QWidget* listArea_ = nullptr;
  QScrollArea* list_ = nullptr;
  QVBoxLayout* listLayout_ = nullptr;
  QWidget* hint_ = nullptr;
  std::vector<ZYLTVHostCard*> cards_;
  QWidget* empty_ = nullptr;
  ZYLSpinner* emptySpinner_ = nullptr;
  ZYLTVText* emptyTitle_ = nullptr;
  ZYLTVText* emptyDownload_ = nullptr;

  QWidget* guide_ = nullptr;
  ZYLTVText* guideTitle_ = nullptr;
  std::vector<ZYLTVStep*> steps_;

  ZYLTVFocusScope* scope_ = nullptr;
  ZYLFeatureRotation rotation_;
};

}  // namespace zyl::ui
