#pragma once
// The internet pairing window's page over one pairing model (pairingPage
// says what each state shows): the heading with the model's title, the
// middle part of the mode (the code page's toggles, QR, code and "Create
// new code"; the entry pages' code entry; the trusted list; the policy and
// revoke pages' peer), the activity indicator while busy, the message in
// the error colour, a divider and the button bar. Holds no state of its
// own: every change of the model or its client redraws it; while the mode
// is trusted a client change also reloads the list (without asking the
// service) on the next main-queue turn. It never asks for a code itself.
// Main thread.
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "stream-player/internet/internet_pairing_model.hpp"
#include "stream-player/window/rules/pairing_page.hpp"

class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace zyl::player {

class InternetPairingCodeEntry;
class InternetTrustedList;
class PageHeading;

// The QR modules, drawn without smoothing at 224 × 224 inside a 16-point
// white border.
class PairingQrPicture : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSide = 224;
  static constexpr int kBorder = 16;
  explicit PairingQrPicture(QWidget* parent = nullptr);
  void show(const PairingQr& qr);
  using QWidget::show;
  // One pixel per module, dark on white.
  static QImage image(const PairingQr& qr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage modules_;
};

PairingPageMode pageMode(InternetPairingModel::Mode mode);

class InternetPairingView : public QWidget {
  Q_OBJECT

 public:
  explicit InternetPairingView(std::shared_ptr<InternetPairingModel> model, QWidget* parent = nullptr);
  ~InternetPairingView() override;

  void redraw();
  const PairingPage& shown() const { return page_; }
  bool event(QEvent* event) override;

  // What a person sees, for the window and its tests; null when not shown.
  PageHeading* heading() const { return heading_; }
  QPushButton* button(PairingButton member) const;
  QLabel* countLine() const { return count_; }
  QWidget* busyIndicator() const { return busy_; }
  QLabel* message() const { return message_; }
  const std::vector<QCheckBox*>& toggles() const { return toggles_; }
  QPushButton* newCode() const { return newCode_; }
  QLabel* codeText() const { return code_; }
  // Null unless a QR code shows.
  PairingQrPicture* qrPicture() const { return qrPicture_ && !qrPicture_->isHidden() ? qrPicture_ : nullptr; }
  InternetPairingCodeEntry* entry() const { return entry_; }
  InternetTrustedList* trustedList() const { return trusted_; }
  QLabel* peerName() const { return peerName_; }
  QToolButton* identityDisclosure() const { return identity_; }
  QLabel* fingerprint() const { return fingerprint_; }

 private:
  void buildMiddle(InternetPairingModel::Mode mode);
  QWidget* permissions(QWidget* parent);
  void buildBar();
  void showQr(const std::optional<PairingQr>& qr);
  void clientChanged();
  void fitHeight();

  std::shared_ptr<InternetPairingModel> model_;
  PairingPage page_;
  std::optional<InternetPairingModel::Mode> builtMode_;
  std::optional<std::optional<platform::Json>> builtSelected_;
  std::optional<std::optional<PairingQr>> builtQr_;
  QVBoxLayout* layout_ = nullptr;
  PageHeading* heading_ = nullptr;
  QWidget* middle_ = nullptr;
  QWidget* busy_ = nullptr;
  QLabel* message_ = nullptr;
  QLabel* count_ = nullptr;
  std::map<PairingButton, QPushButton*> bar_;
  std::vector<QCheckBox*> toggles_;
  QPushButton* newCode_ = nullptr;
  QLabel* code_ = nullptr;
  PairingQrPicture* qrPicture_ = nullptr;
  InternetPairingCodeEntry* entry_ = nullptr;
  InternetTrustedList* trusted_ = nullptr;
  QLabel* peerName_ = nullptr;
  QToolButton* identity_ = nullptr;
  QLabel* fingerprint_ = nullptr;
  std::vector<std::shared_ptr<void>> observations_;
};

}  // namespace zyl::player
