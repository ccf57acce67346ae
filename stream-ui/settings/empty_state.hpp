#pragma once
// The card shown where a list has nothing to show: a gold symbol of 32,
// the title (17 semibold) and the message (13, mist, lines centred), 10
// apart and centred in at least 180, padded 20 on every side on a card of
// radius 16. It has no action and ignores taps. Main thread only.
#include <QWidget>

#include "stream-ui/settings/rules/page_model.hpp"

class QLabel;

namespace zyl::ui {

class ZYLTokenLabel;

class ZYLEmptyState : public QWidget {
 public:
  explicit ZYLEmptyState(settings::EmptyState state, QWidget* parent = nullptr);

  void setState(settings::EmptyState state);
  QLabel* symbolLabel() const { return symbol_; }
  ZYLTokenLabel* titleLabel() const { return title_; }
  ZYLTokenLabel* messageLabel() const { return message_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  settings::EmptyState state_;
  QLabel* symbol_;
  ZYLTokenLabel* title_;
  ZYLTokenLabel* message_;
};

}  // namespace zyl::ui
