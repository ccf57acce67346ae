#pragma once
// The content of the trusted local devices window: the header, the card of
// the first waiting request, the trusted devices with their actions, the
// add-pair and busy rows, the failure line and "Close"; in the stream-only
// form just the header and the request card. It shows the state of its
// TrustedDevices model, refreshing it every 0.25 s while it is shown and
// stopping the running operation when it is hidden. Main thread.
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "stream-host/secure-control/local_record.hpp"
#include "stream-player/shell/rules/trusted_devices.hpp"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace zyl::player {

class LocalTrustedDevices : public QWidget {
  Q_OBJECT

 public:
  LocalTrustedDevices(std::shared_ptr<TrustedDevices> model, QWidget* parent = nullptr);
  ~LocalTrustedDevices() override;

  TrustedDevices& model() const { return *model_; }
  // The parts tests press.
  QLabel* title() const { return title_; }
  QLabel* message() const { return message_; }
  QLineEdit* addressField() const { return address_; }
  QPushButton* addPairButton() const { return addPair_; }
  QPushButton* closeButton() const { return close_; }
  QWidget* requestCard() const { return card_; }
  QDialog* editor() const { return editor_; }
  std::vector<QWidget*> rows() const { return rows_; }

 protected:
  void showEvent(class QShowEvent* event) override;
  void hideEvent(class QHideEvent* event) override;

 private:
  void present();
  void presentCard();
  void presentRows();
  void presentEditor();
  QWidget* row(const host::ZYLLocalRecord& record);
  QWidget* incoming(const IncomingCard& card);
  QWidget* session(const LocalSessionCard& card);

  std::shared_ptr<TrustedDevices> model_;
  QLabel* title_ = nullptr;
  QLabel* roleLabel_ = nullptr;
  QVBoxLayout* requestArea_ = nullptr;
  QWidget* card_ = nullptr;
  std::string cardKey_;  // request id and form the card was built for
  QScrollArea* list_ = nullptr;
  QVBoxLayout* listLayout_ = nullptr;
  std::vector<QWidget*> rows_;
  std::optional<std::vector<host::ZYLLocalRecord>> shownRecords_;
  std::optional<bool> shownBusy_;
  QWidget* addRow_ = nullptr;
  QLineEdit* address_ = nullptr;
  QPushButton* addPair_ = nullptr;
  QWidget* busyRow_ = nullptr;
  QLabel* message_ = nullptr;
  QWidget* bottom_ = nullptr;
  QPushButton* close_ = nullptr;
  QPointer<QDialog> editor_;
};

}  // namespace zyl::player
