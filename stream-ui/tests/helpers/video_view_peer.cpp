// Shows one picture through a display and a ZYLVideoSurface in a frameless
// window at the screen's origin, then saves a screenshot of the window.
//   video_view_peer --pattern 420v|x420|BGRA | --fixture <file.aus> <codec> <width> <height> [hdr]
//                   --gravity fit|fill --window <width>x<height> --out <file.png>
// Prints "renderer gpu|cpu", "format <w>x<h> <FourCC>", for fixtures
// "expect <x> <y> <r> <g> <b>" (window pixels the conversion math predicts),
// and "saved <file>". The pattern is eight 100% bars of 16 pixels across
// 128x72: white, yellow, cyan, green, magenta, red, blue, black.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "codec-preparation/hardware_video_decoder.hpp"
#include "stream-ui/color_conversion.hpp"
#include "stream-ui/video_display.hpp"
#include "stream-ui/view/qt_main_queue.hpp"
#include "stream-ui/view/video_surface.hpp"

namespace {

using zyl::platform::PixelBuffer;

constexpr int kBarRGB[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                               {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};

// Limited-range BT.709 codes of an 8-bit RGB colour.
void toYCbCr(const int rgb[3], int& y, int& cb, int& cr) {
  const double r = rgb[0] / 255.0, g = rgb[1] / 255.0, b = rgb[2] / 255.0;
  const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  y = static_cast<int>(std::lround(16 + 219 * luma));
  cb = static_cast<int>(std::lround(128 + 224 * (b - luma) / 1.8556));
  cr = static_cast<int>(std::lround(128 + 224 * (r - luma) / 1.5748));
}

PixelBuffer makeBars(zyl::platform::FourCC format) {
  constexpr int kWidth = 128, kHeight = 72, kBar = 16;
  PixelBuffer picture = PixelBuffer::create(format, kWidth, kHeight);
  picture.attachments().matrix = 1;
  for (int row = 0; row < kHeight; ++row) {
    for (int x = 0; x < kWidth; ++x) {
      const int* rgb = kBarRGB[x / kBar];
      if (format == zyl::platform::kPixelFormatBGRA) {
        std::uint8_t* pixel = picture.plane(0) + row * picture.stride(0) + x * 4;
        pixel[0] = static_cast<std::uint8_t>(rgb[2]);
        pixel[1] = static_cast<std::uint8_t>(rgb[1]);
        pixel[2] = static_cast<std::uint8_t>(rgb[0]);
        pixel[3] = 255;
        continue;
      }
      int y, cb, cr;
      toYCbCr(rgb, y, cb, cr);
      const bool wide = format == zyl::platform::kPixelFormatX420;
      auto put = [&](int plane, int column, int line, int code) {
        std::uint8_t* base = picture.plane(plane) + line * picture.stride(plane);
        if (wide)
          reinterpret_cast<std::uint16_t*>(base)[column] = static_cast<std::uint16_t>((code << 2) << 6);
        else
          base[column] = static_cast<std::uint8_t>(code);
      };
      put(0, x, row, y);
      if (row % 2 == 0 && x % 2 == 0) {
        put(1, x, row / 2, cb);
        put(1, x + 1, row / 2, cr);
      }
    }
  }
  return picture;
}

PixelBuffer decodeFixture(const std::string& path, std::uint8_t codec, int width, int height, bool hdr) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::mutex mutex;
  PixelBuffer first;
  zyl::codec::ZYLHardwareVideoDecoder decoder(codec, width, height, hdr, false, std::nullopt,
                                              [&](PixelBuffer picture, std::uint64_t) {
                                                std::lock_guard lock(mutex);
                                                if (!first) first = std::move(picture);
                                              });
  std::size_t offset = 0;
  std::uint64_t timestamp = 0;
  while (offset + 4 <= bytes.size()) {
    const std::size_t length = std::size_t{bytes[offset]} << 24 | std::size_t{bytes[offset + 1]} << 16 |
                               std::size_t{bytes[offset + 2]} << 8 | bytes[offset + 3];
    offset += 4;
    if (length > bytes.size() - offset) break;
    decoder.decode(std::span(bytes).subspan(offset, length), timestamp);
    timestamp += 33'333;
    offset += length;
  }
  decoder.invalidate();
  std::lock_guard lock(mutex);
  return first;
}

// The colour the conversion math gives for the picture's sample under a window pixel.
void printExpectation(const PixelBuffer& picture, int x, int y, int windowWidth, int windowHeight, bool stretch) {
  const double ratio = static_cast<double>(picture.width()) / picture.height();
  const auto place = zyl::ui::placeVideo(ratio, windowWidth, windowHeight, zyl::ui::gravityFor(stretch));
  const int px = std::clamp(static_cast<int>((x + 0.5 - place.x) / place.width * picture.width()), 0,
                            picture.width() - 1);
  const int py = std::clamp(static_cast<int>((y + 0.5 - place.y) / place.height * picture.height()), 0,
                            picture.height() - 1);
  const bool wide = picture.format() == zyl::platform::kPixelFormatX420;
  auto sample = [&](int plane, int column, int line) {
    const std::uint8_t* base = picture.plane(plane) + line * picture.stride(plane);
    return wide ? reinterpret_cast<const std::uint16_t*>(base)[column] / 65535.0 : base[column] / 255.0;
  };
  const double s[3] = {sample(0, px, py), sample(1, (px / 2) * 2, py / 2), sample(1, (px / 2) * 2 + 1, py / 2)};
  const auto conversion =
      zyl::ui::yCbCrToRGB(zyl::ui::describeColor(picture.attachments()), picture.format());
  int rgb[3];
  for (int row = 0; row < 3; ++row) {
    double value = 0;
    for (int column = 0; column < 3; ++column)
      value += conversion.matrix[row * 3 + column] * (s[column] - conversion.offset[column]);
    rgb[row] = static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 255));
  }
  std::printf("expect %d %d %d %d %d\n", x, y, rgb[0], rgb[1], rgb[2]);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const QStringList arguments = QCoreApplication::arguments();
  PixelBuffer picture;
  bool stretch = false, hdr = false, fixture = false;
  int windowWidth = 320, windowHeight = 240;
  QString out;
  for (int index = 1; index < arguments.size(); ++index) {
    const QString& argument = arguments[index];
    if (argument == "--pattern" && index + 1 < arguments.size()) {
      const QString code = arguments[++index];
      if (code == "420v") picture = makeBars(zyl::platform::kPixelFormat420v);
      if (code == "x420") picture = makeBars(zyl::platform::kPixelFormatX420);
      if (code == "BGRA") picture = makeBars(zyl::platform::kPixelFormatBGRA);
    } else if (argument == "--fixture" && index + 4 < arguments.size()) {
      const std::string path = arguments[index + 1].toStdString();
      const auto codec = static_cast<std::uint8_t>(arguments[index + 2].toInt());
      const int width = arguments[index + 3].toInt(), height = arguments[index + 4].toInt();
      index += 4;
      if (index + 1 < arguments.size() && arguments[index + 1] == "hdr") hdr = true, ++index;
      picture = decodeFixture(path, codec, width, height, hdr);
      fixture = true;
    } else if (argument == "--gravity" && index + 1 < arguments.size()) {
      stretch = arguments[++index] == "fill";
    } else if (argument == "--window" && index + 1 < arguments.size()) {
      const QStringList size = arguments[++index].split('x');
      if (size.size() == 2) windowWidth = size[0].toInt(), windowHeight = size[1].toInt();
    } else if (argument == "--out" && index + 1 < arguments.size()) {
      out = arguments[++index];
    }
  }
  if (!picture || out.isEmpty()) {
    std::fprintf(stderr, "usage: video_view_peer --pattern <FourCC> | --fixture <file> <codec> <w> <h> [hdr] "
                         "--gravity fit|fill --window <w>x<h> --out <file.png>\n");
    return 64;
  }

  zyl::ui::QtMainQueue mainQueue;
  const auto display = zyl::ui::ZYLVideoDisplay::create();
  const zyl::core::UUID generation{{1, 2, 3, 4, 5, 6, 0x47, 8, 0x89, 10, 11, 12, 13, 14, 15, 16}};
  constexpr std::uint64_t kToken = 0x5eed;
  display->begin(kToken, generation);
  const zyl::ui::ZYLVideoFormat format{picture.width(), picture.height(), picture.format(), hdr};
  zyl::ui::ZYLVideoSurface surface(display, format, stretch);
  surface.setWindowFlags(Qt::FramelessWindowHint);
  surface.setGeometry(0, 0, windowWidth, windowHeight);
  surface.show();

  std::printf("renderer %s\n", surface.view().renderer() == zyl::ui::ZYLSampleBufferDisplayView::Renderer::gpu ? "gpu" : "cpu");
  std::printf("format %dx%d %s\n", picture.width(), picture.height(), zyl::platform::fourCCText(picture.format()).c_str());
  if (fixture) {
    for (const auto& [x, y] : {std::pair{windowWidth / 2, windowHeight / 2}, std::pair{windowWidth / 4, windowHeight / 2},
                               std::pair{windowWidth * 3 / 4, windowHeight / 2}})
      printExpectation(picture, x, y, windowWidth, windowHeight, stretch);
  }
  std::fflush(stdout);

  // Frames come from another thread, as from a decoder.
  std::thread producer([&] {
    display->submit(std::make_shared<const zyl::core::ZYLVideoFrame>(picture, 0, hdr, kToken, generation));
  });
  producer.join();

  int status = 2;
  QElapsedTimer clock;
  clock.start();
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!surface.view().hasImage()) {
      if (clock.elapsed() > 10'000) QCoreApplication::exit(2);
      return;
    }
    poll.stop();
    // Let the window reach the screen before reading it back.
    QTimer::singleShot(400, [&] {
      QImage shot = surface.screen()->grabWindow(surface.winId()).toImage();
      if (shot.isNull() || shot.width() != windowWidth) shot = surface.grab().toImage();
      status = shot.save(out) ? 0 : 1;
      std::printf("saved %s\n", qPrintable(out));
      std::fflush(stdout);
      QCoreApplication::exit(status);
    });
  });
  poll.start(20);
  return application.exec() == 0 ? status : 2;
}
