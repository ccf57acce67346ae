// Draws an SVG into a square PNG of the given side, at build time:
// zyl_svg_to_png <in.svg> <out.png> <side>. Fails loudly on a file that is
// not a valid SVG or a PNG that cannot be written.
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: zyl_svg_to_png <in.svg> <out.png> <side>\n");
    return 2;
  }
  const int side = std::atoi(argv[3]);
  if (side <= 0 || side > 4096) {
    std::fprintf(stderr, "zyl_svg_to_png: side %s out of range\n", argv[3]);
    return 2;
  }
  QSvgRenderer renderer{QString::fromLocal8Bit(argv[1])};
  if (!renderer.isValid()) {
    std::fprintf(stderr, "zyl_svg_to_png: %s is not a valid SVG\n", argv[1]);
    return 1;
  }
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, side, side));
  }
  if (!image.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
    std::fprintf(stderr, "zyl_svg_to_png: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
