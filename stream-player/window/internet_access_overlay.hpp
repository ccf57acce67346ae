#pragma once
// The internet access overlay over the main window's content: a black
// dimming at 0.66 that takes every click, and over it a 536-wide card
// with the "access" title, "activate" (until the host client is
// activated) or the two pairing buttons, the "allow" checkbox over a local
// draft, its note, the status box (the client's status, at most two
// device labels, the transport line, the coordinator's detail) and the
// footer's "cancel" (focused, Escape) and "save". The draft is read from
// the client each time the overlay shows and written back only by save;
// the checkbox and save need a connected client that is not busy. Every
// way out goes through `close`. Redrawn on every change of the client and
// of the shell. Main thread.
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zyl::player {

class InternetClient;
class ShellContext;

class InternetAccessOverlay : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kCardWidth = 536;
  static constexpr int kMostDevices = 2;

  // Covers `parent` (and follows its size) once shown.
  InternetAccessOverlay(std::shared_ptr<ShellContext> shell, std::shared_ptr<InternetClient> client,
                        std::function<void()> close, QWidget* parent = nullptr);
  ~InternetAccessOverlay() override;

  void redraw();
  bool draft() const { return draft_; }

  QWidget* const card;
  QLabel* const title;
  QPushButton* const activate;
  QPushButton* const createCode;
  QPushButton* const trusted;
  QCheckBox* const allow;
  QLabel* const note;
  QWidget* const statusBox;
  QPushButton* const cancel;
  QPushButton* const save;
  // The status box's lines, in order.
  std::vector<QLabel*> statusLines() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void pairing(bool code);
  void fill();

  std::shared_ptr<ShellContext> shell_;
  std::shared_ptr<InternetClient> client_;
  std::function<void()> close_;
  bool draft_ = false;
  QVBoxLayout* statusLayout_ = nullptr;
  std::vector<std::shared_ptr<void>> observations_;
};

}  // namespace zyl::player
