#include "stream-player/window/action_buttons.hpp"

#include <QHBoxLayout>
#include <QLabel>

#include "stream-player/window/lucide.hpp"
#include "stream-player/window/player_button_style.hpp"

namespace zyl::player {
namespace {

// The label's parts draw; the button takes every press.
void passThrough(QWidget& part) { part.setAttribute(Qt::WA_TransparentForMouseEvents); }

}  // namespace

ActionButton::ActionButton(const std::string& title, const std::string& icon, bool primary, bool compact,
                           std::function<void()> action, QWidget* parent)
    : QPushButton(parent) {
  PlayerButtonStyle{primary, compact}.apply(*this);
  setAccessibleName(QString::fromStdString(title));
  auto* row = new QHBoxLayout(this);
  row->setSpacing(8);
  row->setAlignment(Qt::AlignCenter);
  auto* glyph = new Lucide(icon, 20, this);
  auto* text = new QLabel(QString::fromStdString(title), this);
  passThrough(*glyph);
  passThrough(*text);
  row->addWidget(glyph);
  row->addWidget(text);
  setMinimumSize(row->sizeHint());
  connect(this, &QPushButton::clicked, this, [action = std::move(action)] {
    if (action) action();
  });
}

IconAction::IconAction(const std::string& title, const std::string& icon, std::function<void()> action,
                       QWidget* parent)
    : QPushButton(parent) {
  PlayerButtonStyle{false, true}.apply(*this);
  setToolTip(QString::fromStdString(title));
  setAccessibleName(QString::fromStdString(title));
  auto* row = new QHBoxLayout(this);
  row->setAlignment(Qt::AlignCenter);
  auto* glyph = new Lucide(icon, 20, this);
  glyph->setFixedWidth(20);
  passThrough(*glyph);
  row->addWidget(glyph);
  setMinimumSize(row->sizeHint());
  connect(this, &QPushButton::clicked, this, [action = std::move(action)] {
    if (action) action();
  });
}

}  // namespace zyl::player
