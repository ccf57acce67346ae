// zyl-render-svg <svg> <png> <size>: renders an SVG kept in the source tree
// into a square PNG for the build (the application's logo).
#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: zyl-render-svg <svg> <png> <size>\n");
    return 2;
  }
  const int size = std::atoi(argv[3]);
  if (size <= 0 || size > 4096) {
    std::fprintf(stderr, "zyl-render-svg: size must be 1 to 4096\n");
    return 2;
  }
  QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
  if (!renderer.isValid()) {
    std::fprintf(stderr, "zyl-render-svg: %s is no SVG\n", argv[1]);
    return 1;
  }
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
  }
  if (!image.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
    std::fprintf(stderr, "zyl-render-svg: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
