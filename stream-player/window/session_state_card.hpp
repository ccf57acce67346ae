#pragma once
// The card shown instead of the video while a session is held, paused or
// only previewed: its icon (44, accent or error), title, detail, the
// preview note in review and "Pilih sumber" while the source is gone, all
// in white, centred. Main thread.
#include <functional>

#include <QWidget>

#include "stream-player/window/rules/session_presentation.hpp"

class QLabel;

namespace zyl::player {

class ActionButton;
class Lucide;

class SessionStateCard : public QWidget {
  Q_OBJECT

 public:
  // `chooseSource` runs for "Pilih sumber".
  SessionStateCard(const SessionPresentation& shown, std::function<void()> chooseSource, QWidget* parent = nullptr);

  const SessionCard& card() const { return card_; }

  Lucide* const icon;
  QLabel* const title;
  QLabel* const detail;
  QLabel* const note;           // null outside review
  ActionButton* const source;   // null unless the source is gone

 private:
  SessionCard card_;
};

}  // namespace zyl::player
