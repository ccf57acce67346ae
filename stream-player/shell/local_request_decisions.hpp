#pragma once
// The decision controls of a local request card. LocalIncomingDecision: one
// toggle per input bit (Mouse, Keyboard, Gamepad), then "Decline" and
// "Accept", which pass the toggled mask. LocalSessionInputDecision: one row
// of check boxes and the two buttons; "Decline" passes 0, "Accept" the
// checked bits within `available`. A bit outside `available` cannot be
// changed. Each keeps its own mask for the life of its card; `available`
// follows what the host can offer now, and until the user touches a box the
// mask follows it too. Main thread.
#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QPushButton;

namespace zyl::player {

using LocalDecide = std::function<void(bool accept, int inputs)>;

class LocalIncomingDecision : public QWidget {
  Q_OBJECT

 public:
  LocalIncomingDecision(int available, bool readOnly, int mask, LocalDecide decide, QWidget* parent = nullptr);
  void setAvailable(int available);
  int mask() const { return mask_; }
  QCheckBox* toggle(std::size_t index) const { return toggles_.at(index); }
  QPushButton* declineButton() const { return decline_; }
  QPushButton* acceptButton() const { return accept_; }

 private:
  int available_;
  const bool readOnly_;
  int mask_;
  bool touched_ = false;
  std::vector<QCheckBox*> toggles_;
  QPushButton* decline_ = nullptr;
  QPushButton* accept_ = nullptr;
};

class LocalSessionInputDecision : public QWidget {
  Q_OBJECT

 public:
  LocalSessionInputDecision(int available, LocalDecide decide, QWidget* parent = nullptr);
  void setAvailable(int available);
  int inputs() const { return inputs_; }
  QCheckBox* checkBox(std::size_t index) const { return boxes_.at(index); }
  QPushButton* declineButton() const { return decline_; }
  QPushButton* acceptButton() const { return accept_; }

 private:
  int available_;
  int inputs_;
  bool touched_ = false;
  std::vector<QCheckBox*> boxes_;
  QPushButton* decline_ = nullptr;
  QPushButton* accept_ = nullptr;
};

}  // namespace zyl::player
