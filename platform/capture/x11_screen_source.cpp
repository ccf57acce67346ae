#include "platform/capture/x11_screen_source.hpp"

#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xfixes.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "platform/capture/impl/frame_scaler.hpp"
#include "platform/capture/impl/x11_content.hpp"
#include "platform/capture/impl/x11_display.hpp"
#include "platform/clock.hpp"
#include "platform/log.hpp"

namespace zyl::platform {
namespace {

DomainFailure captureFailure(const std::string& text) { return DomainFailure({kX11ScreenSourceDomain, 1, text}); }

struct ImageFree {
  void operator()(XImage* image) const { XDestroyImage(image); }
};
using Image = std::unique_ptr<XImage, ImageFree>;

// A BGRA picture to convert: the canvas, or the shared image itself.
struct PictureView {
  std::uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  std::size_t stride = 0;
};

// Blends the pointer's premultiplied ARGB image in, its hot spot at (x, y).
void blendCursor(const PictureView& picture, const XFixesCursorImage& cursor, int x, int y) {
  for (int row = 0; row < cursor.height; ++row) {
    const int ty = y - cursor.yhot + row;
    if (ty < 0 || ty >= picture.height) continue;
    for (int column = 0; column < cursor.width; ++column) {
      const int tx = x - cursor.xhot + column;
      if (tx < 0 || tx >= picture.width) continue;
      const auto argb = static_cast<std::uint32_t>(cursor.pixels[row * cursor.width + column]);
      const std::uint32_t alpha = argb >> 24;
      std::uint8_t* pixel = picture.pixels + static_cast<std::size_t>(ty) * picture.stride + static_cast<std::size_t>(tx) * 4;
      for (int c = 0; c < 3; ++c) {
        const std::uint32_t source = (argb >> (8 * c)) & 0xff;
        pixel[c] = static_cast<std::uint8_t>(source + pixel[c] * (255 - alpha) / 255);
      }
    }
  }
}

// A BGRA picture being assembled from X images.
struct Canvas {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  // Sized for images that cover it whole: nothing is cleared.
  void resize(int w, int h) {
    width = w;
    height = h;
    pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  }
  // Sized and black, for images that may leave parts of it uncovered.
  void clear(int w, int h) {
    resize(w, h);
    std::fill(pixels.begin(), pixels.end(), std::uint8_t{0});
  }
  std::size_t stride() const { return static_cast<std::size_t>(width) * 4; }
  PictureView view() { return {pixels.data(), width, height, stride()}; }

  // Copies a 32-bit X image with its top-left at (x, y), clipped.
  void paint(const XImage& image, int x, int y) {
    for (int row = 0; row < image.height; ++row) {
      const int ty = y + row;
      if (ty < 0 || ty >= height) continue;
      const int from = std::max(0, -x);
      const int to = std::min(image.width, width - x);
      if (to <= from) continue;
      std::memcpy(&pixels[static_cast<std::size_t>(ty) * stride() + static_cast<std::size_t>(x + from) * 4],
                  image.data + static_cast<std::size_t>(row) * static_cast<std::size_t>(image.bytes_per_line) +
                      static_cast<std::size_t>(from) * 4,
                  static_cast<std::size_t>(to - from) * 4);
    }
  }
};

// An XImage in shared memory, reused while the size stays.
class SharedImage {
 public:
  explicit SharedImage(const x11::Display& display) : connection_(display.connection()), display_(display.get()) {}
  ~SharedImage() { release(); }
  SharedImage(const SharedImage&) = delete;
  SharedImage& operator=(const SharedImage&) = delete;

  // The drawable's area as a 32-bit image; null on failure.
  XImage* grab(::Drawable drawable, int x, int y, int width, int height) {
    if (!image_ || image_->width != width || image_->height != height) {
      release();
      if (!allocate(width, height)) return nullptr;
    }
    XErrorTrap trap(connection_);
    if (!XShmGetImage(display_, drawable, image_, x, y, AllPlanes) || !trap.synced()) return nullptr;
    return image_;
  }

 private:
  bool allocate(int width, int height) {
    const int screen = DefaultScreen(display_);
    image_ = XShmCreateImage(display_, DefaultVisual(display_, screen), static_cast<unsigned>(DefaultDepth(display_, screen)),
                             ZPixmap, nullptr, &info_, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (!image_) return false;
    info_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * static_cast<std::size_t>(height),
                         IPC_CREAT | 0600);
    if (info_.shmid < 0) {
      XDestroyImage(image_);
      image_ = nullptr;
      return false;
    }
    void* const memory = shmat(info_.shmid, nullptr, 0);
    if (memory == reinterpret_cast<void*>(-1)) {
      shmctl(info_.shmid, IPC_RMID, nullptr);
      XDestroyImage(image_);
      image_ = nullptr;
      return false;
    }
    info_.shmaddr = image_->data = static_cast<char*>(memory);
    info_.readOnly = False;
    XErrorTrap trap(connection_);
    const bool attached = XShmAttach(display_, &info_) && trap.synced();
    // Marked for removal now: the segment goes with the last detach.
    shmctl(info_.shmid, IPC_RMID, nullptr);
    attached_ = attached;
    if (!attached) release();
    return attached;
  }
  void release() {
    if (!image_) return;
    if (attached_) XShmDetach(display_, &info_);
    shmdt(info_.shmaddr);
    image_->data = nullptr;
    XDestroyImage(image_);
    image_ = nullptr;
    attached_ = false;
  }

  const XConnection& connection_;
  ::Display* display_;
  XShmSegmentInfo info_{};
  XImage* image_ = nullptr;
  bool attached_ = false;
};

class X11CaptureStream final : public CaptureStream {
 public:
  X11CaptureStream(CaptureFilter filter, CaptureConfiguration configuration, std::shared_ptr<AudioSystem> audio)
      : filter_(std::move(filter)), configuration_(std::move(configuration)), audio_(std::move(audio)) {}
  ~X11CaptureStream() override { halt(); }

  void setScreenHandler(ScreenHandler handler) override { screenHandler_ = std::move(handler); }
  void addAudioOutput(CaptureOutputType type, AudioHandler handler) override {
    (type == CaptureOutputType::microphone ? microphoneHandler_ : audioHandler_) = std::move(handler);
  }
  void setStopHandler(StopHandler handler) override { stopHandler_ = std::move(handler); }

  void start() override {
    if (thread_.joinable()) return;
    auto display = std::make_unique<x11::Display>();
    if (!*display) throw captureFailure("The X display cannot be opened");
    // The source must exist now; later losses stop the stream.
    const auto content = x11::readContent(*display, false);
    if (display->lost()) throw captureFailure("The X display connection was lost");
    if (!findDisplay(content) && filter_.kind != CaptureFilter::Kind::window)
      throw captureFailure("The display is gone");
    if (filter_.kind == CaptureFilter::Kind::window &&
        std::none_of(content.windows.begin(), content.windows.end(),
                     [&](const auto& w) { return w.windowID == filter_.windowID; }))
      throw captureFailure("The window is gone");
    startAudio();
    thread_ = std::jthread([this, display = std::shared_ptr<x11::Display>(std::move(display))](std::stop_token stop) {
      run(*display, stop);
    });
  }

  void updateConfiguration(const CaptureConfiguration& configuration) override {
    std::lock_guard lock(mutex_);
    configuration_ = configuration;
  }

  void stop() override { halt(); }

  void setConsumerReady(bool ready) override {
    {
      std::lock_guard lock(mutex_);
      consumerReady_ = ready;
    }
    readyChanged_.notify_all();
  }

 private:
  // Until the consumer would take a picture; false when the stream stops first.
  bool waitForConsumer(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    return readyChanged_.wait(lock, stop, [this] { return consumerReady_; });
  }

  void startAudio() {
    try {
      if (audioHandler_ && configuration_.capturesAudio) {
        const auto device = audio_->defaultOutputDevice();
        const auto devices = audio_->outputDevices();
        std::string uid;
        for (const auto& record : devices.value_or(std::vector<AudioDeviceRecord>{}))
          if (device && record.id == *device && record.uid) uid = *record.uid;
        if (uid.empty()) {
          // A headless or virtual machine, the usual remote host, has no sound
          // device: the picture goes on without system audio.
          log::notice("capture", "no output device: the stream carries no system audio");
        } else {
          systemAudio_ = audio_->openOutputCapture(uid);
          systemAudio_->start(audioHandler_);
        }
      }
      if (microphoneHandler_ && configuration_.captureMicrophone) {
        microphone_ = audio_->openMicrophoneCapture(configuration_.microphoneCaptureDeviceID, configuration_.channelCount);
        microphone_->start(microphoneHandler_);
      }
    } catch (const AudioSystemError& error) {
      systemAudio_.reset();
      microphone_.reset();
      throw captureFailure(std::string("Audio capture failed: ") + error.what());
    }
  }

  void halt() {
    if (systemAudio_) systemAudio_->stop();
    if (microphone_) microphone_->stop();
    if (!thread_.joinable()) return;
    thread_.request_stop();
    if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
    else thread_.join();
  }

  std::optional<CaptureDisplay> findDisplay(const ShareableContent& content) const {
    for (const auto& display : content.displays)
      if (display.displayID == filter_.displayID) return display;
    return std::nullopt;
  }

  void run(x11::Display& display, std::stop_token stop) {
    SharedImage shared(display);
    x11::FrameScaler scaler;
    Canvas canvas;
    std::vector<PixelBuffer> ring;
    std::size_t next = 0;
    std::set<::Window> redirected;
    int fixesEvent = 0;
    int fixesError = 0;
    const bool fixes = XFixesQueryExtension(display.get(), &fixesEvent, &fixesError);
    auto due = monotonicNow();
    while (!stop.stop_requested()) {
      CaptureConfiguration configuration;
      {
        std::lock_guard lock(mutex_);
        configuration = configuration_;
      }
      const MediaTime interval = configuration.minimumFrameInterval;
      const Nanoseconds step = interval.isValid() && interval.value > 0
                                   ? Nanoseconds(interval.value * 1'000'000'000LL / interval.timescale)
                                   : Nanoseconds(16'666'667);
      if (!sleepFor(due - monotonicNow(), stop)) return;
      if (!waitForConsumer(stop)) return;
      due = std::max(due + step, monotonicNow());

      std::optional<CaptureRect> area;  // where the picture lies on the root window
      PictureView picture;
      auto lost = grab(display, shared, canvas, redirected, configuration, area, picture);
      // A lost server fails every request; it ends this stream, not the process.
      if (display.lost()) lost = "The X display connection was lost";
      if (lost) {
        if (stopHandler_) stopHandler_(DomainError{kX11ScreenSourceDomain, 1, *lost});
        return;
      }
      if (picture.width <= 0 || picture.height <= 0) continue;
      if (fixes && configuration.showsCursor && area) {
        if (XFixesCursorImage* cursor = XFixesGetCursorImage(display.get())) {
          blendCursor(picture, *cursor, cursor->x - static_cast<int>(area->x), cursor->y - static_cast<int>(area->y));
          XFree(cursor);
        }
      }

      // The consumer may hold queueDepth pictures; with all of them held this frame is skipped.
      const auto depth = static_cast<std::size_t>(std::max(configuration.queueDepth, 1));
      if (ring.size() != depth || ring.front().width() != configuration.width ||
          ring.front().height() != configuration.height || ring.front().format() != configuration.pixelFormat) {
        ring.clear();
        try {
          for (std::size_t i = 0; i < depth; ++i)
            ring.push_back(PixelBuffer::create(configuration.pixelFormat, configuration.width, configuration.height));
        } catch (const std::exception&) {
          if (stopHandler_) stopHandler_(DomainError{kX11ScreenSourceDomain, 1, "Unsupported picture format"});
          return;
        }
      }
      PixelBuffer& frame = ring[next];
      if (frame.useCount() > 1) continue;
      next = (next + 1) % ring.size();
      if (!scaler.draw(picture.pixels, picture.width, picture.height, picture.stride, configuration, frame)) continue;
      if (screenHandler_) screenHandler_(frame, MediaTime{monotonicNow().count(), 1'000'000'000});
    }
  }

  // Points `picture` at the filter's picture: a display's straight in the
  // shared image, others assembled in the canvas. The reason when the
  // source is gone.
  std::optional<std::string> grab(x11::Display& display, SharedImage& shared, Canvas& canvas,
                                  std::set<::Window>& redirected, const CaptureConfiguration& configuration,
                                  std::optional<CaptureRect>& area, PictureView& picture) {
    ShareableContent content;
    if (filter_.kind == CaptureFilter::Kind::display) content.displays = x11::readDisplays(display, content.mainDisplayID);
    else content = x11::readContent(display, false);
    if (filter_.kind == CaptureFilter::Kind::window) {
      const auto window = std::find_if(content.windows.begin(), content.windows.end(),
                                       [&](const auto& w) { return w.windowID == filter_.windowID; });
      if (window == content.windows.end()) return "The window is gone";
      area = window->frame;
      if (!paintWindow(display, canvas, redirected, *window, 0, 0, true)) return "The window is gone";
      picture = canvas.view();
      return std::nullopt;
    }
    const auto screen = findDisplay(content);
    if (!screen) return "The display is gone";
    if (filter_.kind == CaptureFilter::Kind::display) {
      CaptureRect rect = screen->bounds;
      if (configuration.sourceRect) {
        const auto& r = *configuration.sourceRect;
        rect = {screen->bounds.x + std::max(0.0, r.x), screen->bounds.y + std::max(0.0, r.y),
                std::min(r.width, screen->bounds.width - std::max(0.0, r.x)),
                std::min(r.height, screen->bounds.height - std::max(0.0, r.y))};
      }
      area = rect;
      const int width = static_cast<int>(rect.width);
      const int height = static_cast<int>(rect.height);
      if (width <= 0 || height <= 0) return std::nullopt;
      XImage* image = shared.grab(display.root(), static_cast<int>(rect.x), static_cast<int>(rect.y), width, height);
      if (image && image->bits_per_pixel == 32) {
        picture = {reinterpret_cast<std::uint8_t*>(image->data), width, height,
                   static_cast<std::size_t>(image->bytes_per_line)};
      } else {
        canvas.clear(width, height);
        picture = canvas.view();
      }
      return std::nullopt;
    }
    // An application: its mapped windows, bottom up, over black.
    area = screen->bounds;
    canvas.clear(screen->width, screen->height);
    picture = canvas.view();
    for (auto it = content.windows.rbegin(); it != content.windows.rend(); ++it) {
      if (!it->onScreen || !it->owningApplication || it->owningApplication->bundleIdentifier != filter_.applicationBundleID)
        continue;
      paintWindow(display, canvas, redirected, *it, static_cast<int>(it->frame.x - screen->bounds.x),
                  static_cast<int>(it->frame.y - screen->bounds.y), false);
    }
    return std::nullopt;
  }

  // Paints the window's own contents (its composite pixmap); with `alone`
  // the canvas becomes the window's size.
  static bool paintWindow(x11::Display& display, Canvas& canvas, std::set<::Window>& redirected,
                          const CaptureWindow& window, int x, int y, bool alone) {
    const auto id = static_cast<::Window>(window.windowID);
    XErrorTrap trap(display.connection());
    if (redirected.insert(id).second) XCompositeRedirectWindow(display.get(), id, CompositeRedirectAutomatic);
    const Pixmap pixmap = XCompositeNameWindowPixmap(display.get(), id);
    const int width = static_cast<int>(window.frame.width);
    const int height = static_cast<int>(window.frame.height);
    Image image(trap.synced() ? XGetImage(display.get(), pixmap, 0, 0, static_cast<unsigned>(width),
                                          static_cast<unsigned>(height), AllPlanes, ZPixmap)
                              : nullptr);
    XFreePixmap(display.get(), pixmap);
    const bool ok = trap.synced() && image && image->bits_per_pixel == 32;
    if (alone) canvas.resize(ok ? width : 0, ok ? height : 0);
    if (ok) canvas.paint(*image, x, y);
    return ok;
  }

  const CaptureFilter filter_;
  std::mutex mutex_;
  std::condition_variable_any readyChanged_;
  CaptureConfiguration configuration_;
  bool consumerReady_ = true;  // mutex_
  std::shared_ptr<AudioSystem> audio_;
  ScreenHandler screenHandler_;
  AudioHandler audioHandler_;
  AudioHandler microphoneHandler_;
  StopHandler stopHandler_;
  std::unique_ptr<AudioCapture> systemAudio_;
  std::unique_ptr<AudioCapture> microphone_;
  std::jthread thread_;
};

class X11ScreenSource final : public ScreenSource {
 public:
  explicit X11ScreenSource(std::shared_ptr<AudioSystem> audio) : audio_(std::move(audio)) {}

  bool permitted() override { return static_cast<bool>(x11::Display()); }

  ShareableContent shareableContent(bool onScreenWindowsOnly) override {
    x11::Display display;
    if (!display) throw captureFailure("The X display cannot be opened");
    auto content = x11::readContent(display, onScreenWindowsOnly);
    if (display.lost()) throw captureFailure("The X display connection was lost");
    return content;
  }

  std::unique_ptr<CaptureStream> makeStream(const CaptureFilter& filter,
                                            const CaptureConfiguration& configuration) override {
    return std::make_unique<X11CaptureStream>(filter, configuration, audio_);
  }

 private:
  std::shared_ptr<AudioSystem> audio_;
};

}  // namespace

std::shared_ptr<ScreenSource> makeX11ScreenSource(std::shared_ptr<AudioSystem> audio) {
  return std::make_shared<X11ScreenSource>(std::move(audio));
}

}  // namespace zyl::platform
