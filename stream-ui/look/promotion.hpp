#pragma once
// The slim feature banner: one running text (11 regular, mist) of the
// message on show, 18 high inside a 9-point inset, on gold at 8 % in a
// continuous rounded rectangle of radius 10. The messages rotate
// (ZYLFeatureRotation) once the one on show has stood 10 s and finished
// scrolling; with motion reduced nothing scrolls or rotates. The message
// shown is the index modulo the count, so a shorter list still shows a
// valid entry; an empty list shows an empty strip. Main thread only; the
// timed parts need the platform's main queue.
#include <QWidget>

#include <string>
#include <vector>

#include "stream-ui/look/rules/feature_rotation.hpp"

namespace zyl::ui {

class ZYLRunningText;

class ZYLPromotion : public QWidget {
 public:
  explicit ZYLPromotion(std::vector<std::string> messages, QWidget* parent = nullptr);
  ~ZYLPromotion() override;

  // New texts (another language, a shorter list): the index stays.
  void setMessages(std::vector<std::string> messages);

  std::size_t index() const { return rotation_.index(); }
  // The message on show.
  std::string message() const;
  bool marqueeComplete() const { return marqueeComplete_; }
  ZYLRunningText* runningText() const { return text_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void follow();
  void followEnvironment();

  std::vector<std::string> messages_;
  bool marqueeComplete_ = false;
  ZYLRunningText* text_ = nullptr;
  ZYLFeatureRotation rotation_;
};

}  // namespace zyl::ui
