#pragma once
// The host window's main panel: four cards (cast, local sessions,
// capabilities, statistics), the internet mode of the cast card and the
// statistics panel over the whole window. It shows the window's snapshots
// and owns no host state. Fixed 1152 × 508, origin top left. Main thread.
#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "stream-host/window/host_dashboard_actions.hpp"
#include "stream-host/window/rules/host_dashboard_rules.hpp"
#include "stream-host/window/rules/host_dashboard_snapshot.hpp"

class QCheckBox;
class QComboBox;
class QImage;
class QLabel;
class QPushButton;

namespace zyl::host {

class HostDashboardSurface;

class HostDashboardView : public QWidget, public HostDashboardActions {
  Q_OBJECT

 public:
  // The window's controls, re-parented and placed here; their bindings stay
  // the window's.
  HostDashboardView(QLabel* title, QLabel* subtitle, QComboBox* destination, QComboBox* source, QPushButton* discover,
                    QPushButton* refresh, QPushButton* cast, QPushButton* options, QPushButton* test,
                    QPushButton* area);
  ~HostDashboardView() override;

  using QWidget::update;
  void update(const HostDashboardSnapshot& snapshot);
  void internetPresentation(bool active, const std::string& status,
                            const std::vector<HostDashboardRules::Peer>& peers, const std::string& transport,
                            bool enabled, bool busy, bool ready);
  void isolateActionsForReview() override;
  void presentStats() override;
  void closeStats() override;

  // Actions of the dashboard's own controls.
  void showStats();
  void internetDestinationChanged();
  void beginInternetRequest();
  void refreshInternetDirectory();
  void createCode();
  void availabilityChanged();

  // A symbol fitted into a square of `slot` points, null when it does not load.
  QImage asset(const std::string& name, qreal slot) const;

  // Fields (read by the window and the tests).
  QPushButton* cast;
  QPushButton* options;
  QComboBox* destination;
  QLabel* identityLabel;
  QPushButton* discover;
  QComboBox* internetDestination;
  QPushButton* internetStart;
  QPushButton* internetFind;
  QPushButton* internetCode;
  QCheckBox* internetAccess;
  bool internetReady = false;
  bool internetActive = false;
  std::string internetStatus, internetTransport, localIdentity;
  QPushButton* details;
  QLabel *engine, *encoder, *peer, *incoming, *count, *note;
  std::vector<QLabel*> capabilityValues, metricValues;
  QPointer<HostDashboardSurface> statsOverlay;
  std::vector<QPointer<QLabel>> statsValues;
  QPointer<QLabel> statsProfile, statsReceiver;
  HostDashboardSnapshot snapshot;
  HostDashboardSurface* requestCard;
  // Why the cast button is disabled (its tool tip), under it; hidden while it can be used.
  QLabel* castHint;

 protected:
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build(QLabel* title, QComboBox* source, QPushButton* refresh, QPushButton* test, QPushButton* area);
  void style(QPushButton* button, bool small);
  void setSheet(QPushButton* button, bool small, const QColor& background, const QColor& text);
  void setSymbol(QPushButton* button, const std::string& name, qreal slot);
  QLabel* label(const QString& text, QRect frame, qreal size, int weight, bool secondary,
                Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
  QLabel* icon(const std::string& name, QRect frame, qreal slot);
  void recolour();
  void paintCast();
  void showCastHint();
  void arrangeMode();
  QWidget* contentView() const;
  QLabel* panelLabel(QWidget* panel, const QString& text, QRect frame, qreal size, int weight, bool secondary);

  std::vector<QLabel*> secondaryLabels_;
  std::vector<QPointer<QLabel>> statsSecondary_;
  QPointer<QPushButton> statsClose_;
  std::vector<std::pair<QLabel*, std::string>> icons_;
  std::vector<QComboBox*> popups_;
  QColor castBackground_;
};

}  // namespace zyl::host
