#pragma once
// What every client view test needs to look at a widget: one QApplication
// per test process on an Xvfb of its own (-displayfd), showing a widget and
// grabbing it, saving the picture as <folder>/<name>.png, sampling pixels
// and finding children by object or accessible name. Main thread only.
#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include <filesystem>
#include <string>

namespace zyl::ui {
class ZYLStatusPill;
}

namespace zyl::ui::test {

// The application, started on first use; throws when Xvfb does not start.
void ensureLookApplication();

// Shows `widget` at `size` (as a window when it has no parent), waits until
// it is exposed and returns its picture at one pixel per point.
QImage showAndGrab(QWidget& widget, QSize size);
// <folder>/<name>.png; the folder is made when missing. False when writing failed.
bool saveScreenshot(const QImage& image, const std::filesystem::path& folder, const std::string& name);
// The colour at a point (in the image's points); invalid outside it.
QColor pixelAt(const QImage& image, QPointF point);
// Whether two colours differ by at most `tolerance` in every channel.
bool near(const QColor& a, const QColor& b, int tolerance = 2);
// Whether any pixel of `region` (in the image's points) is near `color`:
// a text or symbol drawn in that colour shows some.
bool shows(const QImage& image, const QRect& region, const QColor& color, int tolerance = 8);
// Where `widget` lies in the picture of `root`, one of its ancestors.
QRect placeIn(const QWidget& root, const QWidget& widget);
// The centre of a status pill's dot, in the picture of `root`.
QPointF dotCentreIn(const QWidget& root, const ZYLStatusPill& pill);

QWidget* findByObjectName(QWidget& root, const QString& name);
QWidget* findByAccessibleName(QWidget& root, const QString& name);

}  // namespace zyl::ui::test
