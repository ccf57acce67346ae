/*
 * Lays out the title, a stretching status line and four buttons in one row. The buttons carry no
 * text of their own: icon and text sit in a FadingLabel laid over each, which watches the button's
 * enabled state and takes the matching opacity. The constructor sets the enabled states after the
 * buttons are built, so the labels fade through that event filter.
 */
#include "stream-player/window/desktop_manager_footer.hpp"

#include <algorithm>

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "stream-host/window/eliding_label.hpp"
#include "stream-player/window/manager_button_style.hpp"
#include "stream-player/window/manager_icon.hpp"
#include "stream-player/window/player_style.hpp"
#include "stream-player/window/rules/button_metrics.hpp"
#include "stream-player/window/rules/manager_chrome_presentation.hpp"

namespace zyl::player {
namespace {

// The label's parts are children of the button, which the style's opacity
// does not reach: they take the button's opacity themselves.
class FadingLabel : public QWidget {
 public:
  FadingLabel(QPushButton& button, int width) : QWidget(&button), effect_(new QGraphicsOpacityEffect(this)) {
    // Clicks on the icon or text go through to the button beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedWidth(width);
    setGraphicsEffect(effect_);
    button.installEventFilter(this);
    follow(button);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The filter is installed on the button alone, so the cast holds; returning false lets the
    // button handle the event too.
    if (event->type() == QEvent::EnabledChange) follow(*static_cast<QPushButton*>(watched));
    return false;
  }

 private:
  void follow(const QPushButton& button) { effect_->setOpacity(buttonOpacity(button.isEnabled(), false)); }
  QGraphicsOpacityEffect* effect_;
};

// Made without a parent; the button's row adopts it in footerButton().
QLabel* text(const QString& value, std::string_view face, qreal size) {
  auto* shown = new QLabel(value);
  shown->setFont(PlayerStyle::font(face, size));
  return shown;
}

// A footer button: its label parts 3 apart in a frame `width` wide.
QPushButton* footerButton(bool primary, int width, std::initializer_list<QWidget*> parts, QWidget* parent) {
  auto* button = new QPushButton(parent);
  ManagerButtonStyle{primary, 48, false}.apply(*button);
  auto* label = new FadingLabel(*button, width);
  auto* row = new QHBoxLayout(label);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(3);
  row->setAlignment(Qt::AlignCenter);
  for (auto* part : parts) row->addWidget(part, 0, Qt::AlignCenter);
  // The given width, or what the parts need in the fonts at hand.
  label->setFixedWidth(std::max(width, row->sizeHint().width()));
  auto* inside = new QHBoxLayout(button);
  inside->setContentsMargins(12, 0, 12, 0);
  inside->addWidget(label);
  // The button's own size hint knows its empty text, not the layout inside, so the width is set
  // here: a label of 133 needs 133 + 24 = 157, the 24 being the two margins of 12.
  button->setMinimumWidth(label->width() + 24);
  return button;
}

}  // namespace

DesktopManagerFooter::DesktopManagerFooter(std::function<void()> about, std::optional<std::string> version,
                                           QWidget* parent)
    : QWidget(parent),
      title(new QLabel(QString::fromStdString(footerTitle(version)), this)),
      status(new host::ElidingLabel(QString(), this)),
      android(footerButton(true, 133,
                           {text("android", "Outfit-Regular", 22), new ManagerIcon("android-quon", 22, 42)}, this)),
      camera(footerButton(false, 90, {new ManagerIcon("camera", 24), text("Camera", "Outfit-Medium", 14)}, this)),
      aboutButton(footerButton(false, 78, {new ManagerIcon("about", 24), text("About", "Outfit-Medium", 14)}, this)),
      help(footerButton(false, 88, {new ManagerIcon("help", 24), text("Help", "Outfit-Medium", 14)}, this)) {
  setObjectName("managerFooter");
  setFixedHeight(48);
  title->setFont(PlayerStyle::font("Outfit-Regular", 14));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  row->addWidget(title);
  status->setFont(PlayerStyle::font("Outfit-Medium", 13));
  status->setMinimumWidth(0);
  // Ignored keeps a long status from widening the footer; the stretch of 1 gives it the space left
  // over, which holds the buttons at the right.
  status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(status, 1);
  for (auto* button : {android, camera, aboutButton, help}) row->addWidget(button);
  android->setEnabled(false);
  camera->setEnabled(false);
  help->setEnabled(false);
  // Read before the next line moves about into the click handler and leaves it unspecified.
  aboutButton->setEnabled(static_cast<bool>(about));
  if (about) connect(aboutButton, &QPushButton::clicked, this, [about = std::move(about)] { about(); });
}

}  // namespace zyl::player
