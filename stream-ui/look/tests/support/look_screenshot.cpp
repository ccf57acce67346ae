/*
 * Gives the view tests one QApplication on a virtual display, grabs widgets as images and offers
 * lookups for pixels, colours and child widgets. showAndGrab ensures the application itself, but a
 * widget needs it before construction, so tests call ensureLookApplication first.
 */
#include "stream-ui/look/tests/support/look_screenshot.hpp"

#include <QApplication>
#include <QTest>

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "stream-ui/look/status_pill.hpp"
#include "tests/support/xvfb_server.hpp"

namespace zyl::ui::test {

void ensureLookApplication() {
  if (qApp != nullptr) return;
  // The display and platform variables must be set before QApplication is constructed, since it
  // reads them then.
  const auto& server = zyl::test::XvfbServer::forProcess("1920x1200x24");
  ::setenv("DISPLAY", server.display().c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  // QApplication keeps references to argc and argv, so they have to outlive this call.
  static int argc = 1;
  static char name[] = "zyl_client_look_tests";
  static char* argv[] = {name, nullptr};
  // Left to the process's end like the display.
  new QApplication(argc, argv);
}

QImage showAndGrab(QWidget& widget, QSize size) {
  ensureLookApplication();
  widget.resize(size);
  widget.show();
  // Only a top-level widget has a window to wait for.
  if (widget.isWindow() && !QTest::qWaitForWindowExposed(&widget, 30000)) {
    throw std::runtime_error("the widget's window was never exposed");
  }
  QApplication::processEvents();
  QImage image = widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  // With a ratio of 1, image coordinates are plain pixels.
  image.setDevicePixelRatio(1);
  return image;
}

bool saveScreenshot(const QImage& image, const std::filesystem::path& folder, const std::string& name) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // A folder that could not be created shows up here as a failed save.
  return image.save(QString::fromStdString((folder / (name + ".png")).string()), "PNG");
}

QColor pixelAt(const QImage& image, QPointF point) {
  const QPoint pixel = point.toPoint();
  // A point outside the image gives an invalid colour.
  if (!image.rect().contains(pixel)) return {};
  return image.pixelColor(pixel);
}

// Alpha counts too, and the limit is inclusive: with tolerance 3, 252 matches 255 but 251 does
// not.
bool near(const QColor& a, const QColor& b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

bool shows(const QImage& image, const QRect& region, const QColor& color, int tolerance) {
  // A region wholly outside the image becomes empty, so the loops do not run and the answer is
  // false.
  const QRect inside = region.intersected(image.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) {
      if (near(image.pixelColor(x, y), color, tolerance)) return true;
    }
  }
  return false;
}

QRect placeIn(const QWidget& root, const QWidget& widget) {
  return QRect(widget.mapTo(&root, QPoint(0, 0)), widget.size());
}

QPointF dotCentreIn(const QWidget& root, const ZYLStatusPill& pill) {
  const auto& look = pill.look();
  // With a padding of 10 and a dot of 8, the centre lies at x = 14.
  const QPointF inPill(look.horizontalPadding + look.dotSize / 2, pill.height() / 2.0);
  return QPointF(pill.mapTo(&root, QPoint(0, 0))) + inPill;
}

QWidget* findByObjectName(QWidget& root, const QString& name) {
  // findChild searches descendants only, so the root is tested first.
  if (root.objectName() == name) return &root;
  return root.findChild<QWidget*>(name);
}

QWidget* findByAccessibleName(QWidget& root, const QString& name) {
  if (root.accessibleName() == name) return &root;
  for (auto* child : root.findChildren<QWidget*>()) {
    if (child->accessibleName() == name) return child;
  }
  return nullptr;
}

}  // namespace zyl::ui::test
