#pragma once
// The session view's main card: one centred column (spacing 18, padding
// 24, full width, card radius 16) of the branch's first child (the three
// host-setting metrics, the waiting symbol or the video with its status
// badge top-leading), the title "<prefix> <name>" (22 bold) and the caption
// (13, mist, centred). apply() updates it in place, keeping the video
// surface while the video branch stays. Main thread only.
#include <QPointer>
#include <QWidget>

#include <memory>

#include "stream-ui/look/card_frame.hpp"
#include "stream-ui/screens/rules/streaming_session_rules.hpp"
#include "stream-ui/screens/streaming_session_inputs.hpp"

class QLabel;
class QVBoxLayout;

namespace zyl::ui {

class ZYLTokenLabel;
class ZYLTouchVideoSurface;

// The video with the badge over its top-leading corner; as high as the
// picture at the full width.
class ZYLStreamingVideoArea : public QWidget {
 public:
  ZYLStreamingVideoArea(const ZYLStreamingSessionInputs& inputs, QWidget* parent = nullptr);
  void apply(const ZYLStreamingSessionInputs& inputs);

  ZYLTouchVideoSurface* surface() const { return surface_; }
  const std::shared_ptr<ZYLVideoDisplay>& display() const { return display_; }
  // The badge shown, or null.
  QLabel* badge() const { return badge_; }
  ZYLStreamStatus status() const { return status_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

  static constexpr int kBadgeMargin = 8;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void placeBadge();
  void applyBadge(const ZYLStreamingSessionInputs& inputs);
  double aspect_ = 1;
  std::shared_ptr<ZYLVideoDisplay> display_;
  ZYLTouchVideoSurface* surface_;
  QLabel* badge_ = nullptr;
  ZYLStreamStatus status_ = ZYLStreamStatus::none;
};

class ZYLStreamingMainCard : public ZYLCardFrame {
 public:
  explicit ZYLStreamingMainCard(const ZYLStreamingSessionInputs& inputs, QWidget* parent = nullptr);
  void apply(const ZYLStreamingSessionInputs& inputs);

  ZYLStreamingCardBranch branch() const { return branch_; }
  // The first child of the branch shown.
  QWidget* firstChild() const { return first_; }
  ZYLStreamingVideoArea* videoArea() const;
  ZYLTokenLabel* titleLabel() const { return title_; }
  ZYLTokenLabel* captionLabel() const { return caption_; }

  static constexpr int kSpacing = 18;
  static constexpr int kPadding = 24;
  static constexpr qreal kRadius = 16;
  static constexpr int kWaitingSymbolSize = 42;

 private:
  QWidget* makeFirst(const ZYLStreamingSessionInputs& inputs);

  QVBoxLayout* layout_;
  ZYLStreamingCardBranch branch_;
  QWidget* first_ = nullptr;
  ZYLTokenLabel* title_;
  ZYLTokenLabel* caption_;
};

}  // namespace zyl::ui
