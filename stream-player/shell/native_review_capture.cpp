/*
 * Measures, resizes and captures the shell's windows for the native review and writes its output
 * to disk. The measuring functions answer a missing window with default values, whereas a capture
 * without content throws. Resizing and capturing both force pending layout through first, so they
 * work on current sizes. Captures go through the same atomic write as the JSON reports, and
 * failures are raised as NativeReviewError, whose text ends up in the failure report.
 */
#include "stream-player/shell/native_review_capture.hpp"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QBuffer>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QPixmap>
#include <QSaveFile>
#include <QScreen>
#include <QScrollBar>

#include <openssl/evp.h>

#include <array>
#include <fstream>
#include <memory>

#include "platform/lower_hex.hpp"
#include "stream-host/window/control_binding.hpp"

namespace zyl::player {
namespace {

ReviewRect rectOf(const QRect& rect) { return {double(rect.x()), double(rect.y()), double(rect.width()), double(rect.height())}; }
ReviewSize sizeOf(const QSize& size) { return {double(size.width()), double(size.height())}; }

bool isControl(const QWidget* view) {
  // Tested first because QScrollBar derives from QAbstractSlider and would otherwise count as a
  // control below.
  if (qobject_cast<const QScrollBar*>(view)) return false;
  return qobject_cast<const QAbstractButton*>(view) || qobject_cast<const QComboBox*>(view) ||
         qobject_cast<const QLineEdit*>(view) || qobject_cast<const QAbstractSpinBox*>(view) ||
         qobject_cast<const QAbstractSlider*>(view);
}

// Pending layout first, so that sizes and images show the window as it is now.
void settleLayout(QMainWindow* window) {
  // A null receiver delivers the waiting layout requests of all objects in this thread. The
  // window's layout is then activated before the content's, since the outer one decides the size
  // the inner one has to fill.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  if (QLayout* layout = window->layout()) layout->activate();
  if (QWidget* content = window->centralWidget(); content && content->layout()) content->layout()->activate();
}

}  // namespace

ReviewRect reviewContentRect(const QMainWindow* window) {
  const QWidget* content = window ? window->centralWidget() : nullptr;
  if (!content) return {};
  return rectOf(QRect(content->mapTo(window, QPoint(0, 0)), content->size()));
}

ReviewWindowGeometry reviewGeometry(const QMainWindow* window) {
  ReviewWindowGeometry geometry;
  if (!window) return geometry;
  // The frame includes the window manager's decorations and is in screen coordinates, while the
  // content rectangle is relative to the window, so their origins can't be compared directly.
  geometry.frame = rectOf(window->frameGeometry());
  geometry.content = reviewContentRect(window);
  if (const QWidget* content = window->centralWidget()) {
    geometry.minimum = sizeOf(content->minimumSize());
    geometry.maximum = sizeOf(content->maximumSize());
  }
  if (const QScreen* screen = window->screen()) geometry.screen = rectOf(screen->availableGeometry());
  return geometry;
}

ReviewMainShape reviewMainShape(const QMainWindow* window) {
  ReviewMainShape shape;
  if (!window) return shape;
  if (const QWidget* content = window->centralWidget()) {
    shape.minimum = sizeOf(content->minimumSize());
    shape.maximum = sizeOf(content->maximumSize());
  }
  // A fixed-size window has equal minimum and maximum sizes. This looks at the window's own
  // limits, not at those of the content recorded above.
  shape.resizable = window->minimumSize() != window->maximumSize();
  shape.zoomEnabled = window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint);
  return shape;
}

void setReviewContentSize(QMainWindow* window, ReviewSize size) {
  if (!window) return;
  settleLayout(window);
  const QWidget* content = window->centralWidget();
  // The space around the content is added to the request. With a window of 1000 by 760 and content
  // of 1000 by 700, asking for 800 by 600 resizes the window to 800 by 660. The layout must be
  // settled first or this difference would be out of date.
  const QSize around = content ? window->size() - content->size() : QSize(0, 0);
  window->resize(static_cast<int>(size.width) + around.width(), static_cast<int>(size.height) + around.height());
  settleLayout(window);
}

ReviewSize reviewBounds(const QWidget* view) { return view ? sizeOf(view->size()) : ReviewSize{}; }

bool reviewIsolated(const QWidget* view) {
  // A missing view has no controls and counts as isolated.
  if (!view) return true;
  if (isControl(view)) {
    const auto* binding = host::ControlBinding::find(view);
    if (binding && binding->target() && !binding->action().empty() &&
        binding->action() != "selectAdvancedSettingsPage:") {
      return false;
    }
  }
  // Lists direct children only, as the recursion reaches the deeper ones; a full search at each
  // level would visit the same widgets repeatedly.
  for (const QWidget* child : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!reviewIsolated(child)) return false;
  }
  return true;
}

void reviewCapture(QMainWindow* window, const std::filesystem::path& file) {
  QWidget* content = window ? window->centralWidget() : nullptr;
  if (!content) throw NativeReviewError(kReviewWriteUnknown);
  settleLayout(window);
  // Renders the widget itself instead of reading the screen, so windows lying on top don't appear
  // in the image.
  const QPixmap image = content->grab();
  if (image.isNull()) throw NativeReviewError(kReviewWriteUnknown);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  // The PNG is encoded in memory first, so a failed encoding leaves an existing file untouched.
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") || bytes.isEmpty()) {
    throw NativeReviewError(kReviewWriteUnknown);
  }
  writeReviewFile(file, std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

void writeReviewFile(const std::filesystem::path& file, const std::string& data) {
  QSaveFile out(QString::fromStdString(file.string()));
  if (!out.open(QIODevice::WriteOnly)) throw NativeReviewError(out.errorString().toStdString());
  if (out.write(data.data(), static_cast<qint64>(data.size())) != static_cast<qint64>(data.size())) {
    // Copied before cancelWriting, which sets an error text of its own.
    const auto error = out.errorString().toStdString();
    out.cancelWriting();
    throw NativeReviewError(error);
  }
  // The target file changes only at this point; every earlier failure leaves its previous content
  // in place.
  if (!out.commit()) throw NativeReviewError(out.errorString().toStdString());
}

std::string reviewFileSHA256(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw NativeReviewError("The file \u201c" + file.filename().string() + "\u201d couldn\u2019t be opened.");
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) throw NativeReviewError("sha256");
  std::array<char, 1 << 16> chunk{};
  // The last read usually comes up short and ends the loop, so its bytes are hashed before the
  // stream is tested again. A file of 100000 bytes is read as 65536 and then 34464; an empty one
  // gives the digest of no bytes.
  while (in) {
    in.read(chunk.data(), chunk.size());
    const auto count = in.gcount();
    if (count > 0 && EVP_DigestUpdate(context.get(), chunk.data(), static_cast<std::size_t>(count)) != 1) {
      throw NativeReviewError("sha256");
    }
  }
  // Tells a real read error from the end of the file, which also stops the loop.
  if (in.bad()) throw NativeReviewError("The file \u201c" + file.filename().string() + "\u201d couldn\u2019t be read.");
  std::array<std::uint8_t, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1) throw NativeReviewError("sha256");
  // Only the part that was filled is converted: 32 bytes for SHA-256, giving 64 characters.
  return platform::lowerHex(std::span<const std::uint8_t>(digest.data(), length));
}

}  // namespace zyl::player
