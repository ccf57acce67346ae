#include "stream-ui/screens/screen_sheet.hpp"

#include <QVBoxLayout>

namespace zyl::ui {

ZYLScreenSheet::ZYLScreenSheet(QWidget* parent, QWidget* view, QSize size)
    : QDialog(parent != nullptr ? parent->window() : nullptr), view_(view) {
  setWindowModality(Qt::WindowModal);
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
  resize(size);
}

}  // namespace zyl::ui
