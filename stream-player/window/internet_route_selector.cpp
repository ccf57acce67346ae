/*
 * Draws two fixed-size buttons and forwards their clicks to one callback. The current route lives
 * only in the buttons' styles: nothing here stores it, and a click leaves both styles alone until
 * the owner calls setInternet. An owner that declines a choice therefore has nothing to undo on
 * screen.
 */
#include "stream-player/window/internet_route_selector.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "stream-player/window/lucide.hpp"
#include "stream-player/window/manager_button_style.hpp"
#include "stream-player/window/rules/computer_list_presentation.hpp"

namespace zyl::player {
namespace {

void styleChoice(QPushButton& button, bool primary) { ManagerButtonStyle{primary, 32, true}.apply(button); }

// One choice: the icon at 16 and its text, 6 apart, in a `width` × 20 frame.
QPushButton* choice(const char* icon, const char* key, int width, bool primary, QWidget* parent) {
  auto* button = new QPushButton(parent);
  styleChoice(*button, primary);
  // The icon and text lie in a child over a button that has no text of its own. The child lets the
  // mouse through, so the button itself is what lies under the pointer.
  auto* label = new QWidget(button);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  label->setFixedSize(width, 20);
  auto* row = new QHBoxLayout(label);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  row->setAlignment(Qt::AlignCenter);
  row->addWidget(new Lucide(icon, 16, label));
  row->addWidget(new QLabel(QString::fromStdString(internetText(key)), label));
  auto* inside = new QHBoxLayout(button);
  // 6 + 20 + 6 fills the button's height of 32.
  inside->setContentsMargins(0, 6, 0, 6);
  inside->addWidget(label, 0, Qt::AlignCenter);
  button->setFixedSize(width, 32);
  // With no text on the button, assistive tools need the name set here.
  button->setAccessibleName(QString::fromStdString(internetText(key)));
  return button;
}

}  // namespace

InternetRouteSelector::InternetRouteSelector(bool current, std::function<void(bool)> select, QWidget* parent)
    : QWidget(parent),
      local(choice("network", "local", 80, !current, this)),
      internet(choice("globe", "internet", 104, current, this)) {
  setObjectName("routeSelector");
  // 80 + 6 + 104 = 190, so both buttons and their gap fill the row exactly.
  setFixedSize(190, 32);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  row->setAlignment(Qt::AlignCenter);
  row->addWidget(local);
  row->addWidget(internet);
  connect(local, &QPushButton::clicked, this, [select] {
    if (select) select(false);
  });
  connect(internet, &QPushButton::clicked, this, [select] {
    if (select) select(true);
  });
}

void InternetRouteSelector::setInternet(bool current) {
  styleChoice(*local, !current);
  styleChoice(*internet, current);
}

}  // namespace zyl::player
