#pragma once
// One line of text in a strip whose size the caller sets. The text keeps
// its natural width, starts at the strip's top-leading corner and is
// clipped at the strip's edges without an ellipsis; when it is wider than
// the strip and `active`, it stands 4 s, slides left until its end meets
// the right edge and stops there (ZYLRunningTextModel). Each new string is
// measured with the font before its run. The caller's `completed` flag is
// only written. The accessible name is the whole text, whatever part shows.
// It redraws on animation ticks only while the text slides. Main thread
// only; the runs need the platform's main queue.
#include <QBasicTimer>
#include <QColor>
#include <QFont>
#include <QWidget>

#include <string>

#include "stream-ui/look/rules/running_text_model.hpp"

namespace zyl::ui {

class ZYLRunningText : public QWidget {
 public:
  // `completed` must outlive the widget.
  ZYLRunningText(std::string text, QFont font, QColor color, bool active, bool& completed, QWidget* parent = nullptr);

  void setText(std::string text);
  void setFont(const QFont& font);
  void setColor(QColor color);
  void setActive(bool active);

  const ZYLRunningTextModel& model() const { return model_; }
  // The shift painted now.
  double paintedOffset() const;
  // Whether the tick timer runs.
  bool ticking() const { return timer_.isActive(); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  ZYLRunningTextInput input() const;
  void changed();

  std::string text_;
  QFont font_;
  QColor color_;
  bool active_;
  double textWidth_ = 0;
  ZYLRunningTextModel model_;
  QBasicTimer timer_;
};

}  // namespace zyl::ui
