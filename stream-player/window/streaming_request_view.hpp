#pragma once
// The one view of a request to stream between this device and one peer:
// heading, the peer's card, the input checkboxes, the details, the waiting
// line, the failure and the buttons, 640 × 592 on `card`. It keeps no state:
// its creator passes the content and the request's fields and calls
// present() again whenever one changes. The view calls `send` for the
// primary button, `cancel` for the dismiss button and the Escape key, and
// `setInputs` with the new mask when a checkbox is toggled. Main thread.
#include <QWidget>

#include <array>
#include <functional>
#include <string>

#include "stream-player/window/rules/streaming_request_presentation.hpp"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace zyl::player {

class PageHeading;

class StreamingRequestView : public QWidget {
  Q_OBJECT

 public:
  struct Content {
    std::string device;    // the peer's name
    std::string route;     // "Local", "Internet"
    std::string source;    // empty: no line
    std::string profile;
    std::string identity;  // empty: no details group
  };
  struct Actions {
    std::function<void(int)> setInputs;
    std::function<void()> send;
    std::function<void()> cancel;
  };

  StreamingRequestView(Content content, const StreamingRequestFields& fields, Actions actions,
                       QWidget* parent = nullptr);

  void present(const StreamingRequestFields& fields);

  // The dismiss button shown now (one of two, by its style), and the
  // primary button (hidden when the fields have none).
  QPushButton* dismissButton() const;
  QPushButton* primaryButton() const { return primary_; }
  QCheckBox* checkbox(std::size_t index) const { return checkboxes_.at(index); }

 private:
  void buildCard(QWidget& card);
  void buildInputs(QWidget& section);
  void dismiss();

  const Content content_;
  Actions actions_;
  StreamingRequestFields fields_;
  PageHeading* heading_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QLabel* peerLine_ = nullptr;
  QWidget* inputs_ = nullptr;
  QLabel* inputsHeading_ = nullptr;
  QLabel* inputsNote_ = nullptr;
  std::array<QCheckBox*, 3> checkboxes_{};
  QToolButton* detailsToggle_ = nullptr;
  QLabel* details_ = nullptr;
  QWidget* waitingRow_ = nullptr;
  QLabel* waitingText_ = nullptr;
  QLabel* message_ = nullptr;
  QPushButton* managerDismiss_ = nullptr;
  QPushButton* declineDismiss_ = nullptr;
  QPushButton* primary_ = nullptr;
};

}  // namespace zyl::player
