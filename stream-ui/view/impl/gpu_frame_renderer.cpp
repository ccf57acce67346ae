// The GPU renderer: the picture's planes become textures (one byte or one
// 16-bit word per component, no CPU conversion) and a fragment shader turns
// Y'CbCr into RGB with the picture's matrix and range.
#include <QGenericMatrix>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLWidget>
#include <array>
#include <cmath>
#include <optional>

#include "stream-ui/color_conversion.hpp"
#include "stream-ui/view/impl/frame_renderer.hpp"

namespace zyl::ui::impl {
namespace {

// Texture formats absent from the GL 2 headers Qt exposes.
constexpr GLenum kR8 = 0x8229;
constexpr GLenum kRG8 = 0x822B;
constexpr GLenum kR16 = 0x822A;
constexpr GLenum kRG16 = 0x822C;
constexpr GLenum kRed = 0x1903;
constexpr GLenum kRG = 0x8227;
constexpr GLenum kUnpackRowLength = 0x0CF2;

// Positions are already clip coordinates; the viewport set in draw does the placing.
constexpr const char* kVertexShader = R"(
attribute vec2 position;
attribute vec2 coordinate;
varying vec2 texCoord;
void main() {
  texCoord = coordinate;
  gl_Position = vec4(position, 0.0, 1.0);
}
)";

// BGRA bytes are uploaded as RGBA, so the sampled r holds blue and b holds red: bytes 10, 20, 30
// come back as r=10, g=20, b=30 and leave as red 30, green 20, blue 10. For the other formats luma
// is in r of one texture and Cb, Cr in rg of the other. The uniform names must match the strings
// in draw.
constexpr const char* kFragmentShader = R"(
uniform sampler2D planeLuma;
uniform sampler2D planeChroma;
uniform mat3 yCbCrToRGB;
uniform vec3 yCbCrOffset;
uniform int packedBGRA;
varying vec2 texCoord;
void main() {
  if (packedBGRA == 1) {
    vec4 c = texture2D(planeLuma, texCoord);
    gl_FragColor = vec4(c.b, c.g, c.r, 1.0);
    return;
  }
  vec3 s = vec3(texture2D(planeLuma, texCoord).r, texture2D(planeChroma, texCoord).rg);
  gl_FragColor = vec4(clamp(yCbCrToRGB * (s - yCbCrOffset), 0.0, 1.0), 1.0);
}
)";

// A full-view quad; the picture's top row is texture row 0.
constexpr std::array<GLfloat, 16> kQuad = {-1, -1, 0, 1, 1, -1, 1, 1, -1, 1, 0, 0, 1, 1, 1, 0};

struct PlaneLayout {
  GLenum internalFormat;
  GLenum format;
  GLenum type;
  int bytesPerTexel;
  int width;
  int height;
};

// The texture layout of each plane, or nothing for a format not drawn here.
bool planeLayouts(const platform::PixelBuffer& picture, std::array<PlaneLayout, 2>& planes, int& count) {
  const int width = picture.width();
  const int height = picture.height();
  // Rounding up gives an odd last column or row its own chroma sample: a width of 1919 needs 960,
  // not 959.
  const int chromaWidth = (width + 1) / 2;
  const int chromaHeight = (height + 1) / 2;
  if (picture.format() == platform::kPixelFormat420v) {
    planes = {PlaneLayout{kR8, kRed, GL_UNSIGNED_BYTE, 1, width, height},
              PlaneLayout{kRG8, kRG, GL_UNSIGNED_BYTE, 2, chromaWidth, chromaHeight}};
    count = 2;
  } else if (picture.format() == platform::kPixelFormatX420) {
    planes = {PlaneLayout{kR16, kRed, GL_UNSIGNED_SHORT, 2, width, height},
              PlaneLayout{kRG16, kRG, GL_UNSIGNED_SHORT, 4, chromaWidth, chromaHeight}};
    count = 2;
  } else if (picture.format() == platform::kPixelFormatBGRA) {
    planes[0] = PlaneLayout{GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 4, width, height};
    count = 1;
  } else {
    return false;
  }
  return true;
}

// enqueue only stores the sample; the upload waits for paintGL, where the GL context is current.
// So a failed upload shows in failed() only after a paint, and hasImage() already counts a sample
// that is still waiting.
class GpuFrameRenderer final : public QOpenGLWidget, public FrameRenderer, protected QOpenGLFunctions {
 public:
  GpuFrameRenderer() = default;
  ~GpuFrameRenderer() override {
    // The textures and the buffer belong to this widget's context, which must be current to delete
    // them.
    makeCurrent();
    releaseGl();
    doneCurrent();
  }

  QWidget* widget() override { return this; }
  void setGravity(ZYLVideoGravity gravity) override {
    if (gravity == gravity_) return;
    gravity_ = gravity;
    update();
  }
  void enqueue(ZYLDisplaySample sample) override {
    // Only the newest sample is kept: of two enqueued before a paint, the first is never uploaded.
    current_ = std::move(sample);
    uploadPending_ = true;
    update();
  }
  void flush() override {
    failed_ = false;
    textureShape_ = {};  // re-made at the next upload
  }
  void flushAndRemoveImage() override {
    flush();
    current_.reset();
    shownFormat_.reset();
    update();
  }
  bool failed() const override { return failed_; }
  bool hasImage() const override { return current_.has_value(); }

 protected:
  void initializeGL() override {
    // Resolves the GL entry points for the current context, so it must precede the gl calls.
    initializeOpenGLFunctions();
    program_ = std::make_unique<QOpenGLShaderProgram>();
    if (!program_->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader) ||
        !program_->addShaderFromSourceCode(QOpenGLShader::Fragment, kFragmentShader) || !program_->link()) {
      failed_ = true;
      // A null program_ tells paintGL and releaseGl that there are no GL objects to use or delete.
      program_.reset();
      return;
    }
    quad_.create();
    quad_.bind();
    quad_.allocate(kQuad.data(), static_cast<int>(sizeof kQuad));
    quad_.release();
    glGenTextures(2, textures_.data());
    // Fresh texture names have no storage, so the empty shape forces the first upload to allocate
    // it.
    textureShape_ = {};
  }

  void paintGL() override {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    if (!program_) return;
    if (uploadPending_ && current_) {
      // Cleared before the attempt, so a sample that fails is not tried again at each repaint.
      uploadPending_ = false;
      if (upload(current_->pixelBuffer)) {
        // Format and colour change together with the textures, so draw does not pair the old
        // picture with a newer sample's description.
        shownFormat_ = current_->format;
        color_ = describeColor(current_->pixelBuffer.attachments());
      } else {
        failed_ = true;  // the textures keep the last picture unless they were being re-made
        // An unsupported format fails before any GL call and leaves the shape alone, so the last
        // picture goes on being drawn; a GL error empties the shape, and the view turns black.
        if (textureShape_ == Shape{}) shownFormat_.reset();
      }
    }
    if (shownFormat_) draw(*shownFormat_);
  }

 private:
  struct Shape {
    int width = 0;
    int height = 0;
    platform::FourCC format = 0;
    friend bool operator==(const Shape&, const Shape&) = default;
  };

  bool upload(const platform::PixelBuffer& picture) {
    std::array<PlaneLayout, 2> planes{};
    int count = 0;
    if (!planeLayouts(picture, planes, count)) return false;
    const Shape shape{picture.width(), picture.height(), picture.format()};
    const bool reallocate = !(shape == textureShape_);
    // Errors left by earlier GL calls are drained so that the check after the loop judges this
    // upload alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    // With the default alignment of 4, rows of 1918 bytes would be read as if they lay 1920 bytes
    // apart.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int index = 0; index < count; ++index) {
      const PlaneLayout& plane = planes[index];
      glBindTexture(GL_TEXTURE_2D, textures_[index]);
      // Row length counts texels, not bytes: a chroma stride of 2048 at 2 bytes per texel gives
      // 1024, which skips the padding after 960 texels. The stride must be a whole multiple of the
      // texel size.
      glPixelStorei(kUnpackRowLength, static_cast<GLint>(picture.stride(index) / plane.bytesPerTexel));
      if (reallocate) {
        // The default minification filter expects mipmaps, and without them the texture would be
        // incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(plane.internalFormat), plane.width, plane.height, 0,
                     plane.format, plane.type, picture.plane(index));
      } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, plane.width, plane.height, plane.format, plane.type,
                        picture.plane(index));
      }
    }
    glPixelStorei(kUnpackRowLength, 0);
    if (glGetError() != GL_NO_ERROR) {
      // After an error the planes may be only partly replaced, so the next upload allocates them
      // again.
      textureShape_ = {};
      return false;
    }
    textureShape_ = shape;
    return true;
  }

  void draw(const ZYLDisplayFormatDescription& format) {
    // glViewport works in device pixels: 800 logical pixels at a ratio of 1.5 are 1200.
    const double ratio = devicePixelRatioF();
    const VideoRect place = placeVideo(static_cast<double>(format.width) / format.height, width() * ratio,
                                       height() * ratio, gravity_);
    // GL's origin is the bottom left; the rectangle is centred, so only its size matters.
    glViewport(static_cast<GLint>(std::lround(place.x)), static_cast<GLint>(std::lround(place.y)),
               static_cast<GLsizei>(std::lround(place.width)), static_cast<GLsizei>(std::lround(place.height)));
    program_->bind();
    const bool packed = format.pixelFormat == platform::kPixelFormatBGRA;
    program_->setUniformValue("packedBGRA", packed ? 1 : 0);
    // Samplers take texture unit numbers, matching GL_TEXTURE0 and GL_TEXTURE1 below, not texture
    // names.
    program_->setUniformValue("planeLuma", 0);
    program_->setUniformValue("planeChroma", 1);
    if (!packed) {
      const YCbCrToRGB conversion = yCbCrToRGB(color_, format.pixelFormat);
      program_->setUniformValue("yCbCrToRGB", QMatrix3x3(conversion.matrix.data()));
      program_->setUniformValue("yCbCrOffset", conversion.offset[0], conversion.offset[1], conversion.offset[2]);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, textures_[0]);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, textures_[1]);
    quad_.bind();
    program_->enableAttributeArray("position");
    program_->enableAttributeArray("coordinate");
    // A vertex is four floats, 16 bytes: position at offset 0, coordinate at 8. The offsets refer
    // to the bound buffer, so quad_ must be bound by now.
    program_->setAttributeBuffer("position", GL_FLOAT, 0, 2, 4 * sizeof(GLfloat));
    program_->setAttributeBuffer("coordinate", GL_FLOAT, 2 * sizeof(GLfloat), 2, 4 * sizeof(GLfloat));
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    program_->disableAttributeArray("position");
    program_->disableAttributeArray("coordinate");
    quad_.release();
    glActiveTexture(GL_TEXTURE0);
    program_->release();
  }

  void releaseGl() {
    if (!program_) return;
    glDeleteTextures(2, textures_.data());
    quad_.destroy();
    program_.reset();
  }

  std::unique_ptr<QOpenGLShaderProgram> program_;
  QOpenGLBuffer quad_{QOpenGLBuffer::VertexBuffer};
  std::array<GLuint, 2> textures_{};
  Shape textureShape_;
  std::optional<ZYLDisplaySample> current_;
  std::shared_ptr<const ZYLDisplayFormatDescription> shownFormat_;
  ColorDescription color_;
  ZYLVideoGravity gravity_ = ZYLVideoGravity::resizeAspect;
  bool uploadPending_ = false;
  bool failed_ = false;
};

bool probeGpu() {
  QOpenGLContext context;
  // OpenGL ES is turned down: it demands a float precision in fragment shaders, and the one here
  // declares none.
  if (!context.create() || context.isOpenGLES()) return false;
  QOffscreenSurface surface;
  surface.setFormat(context.format());
  surface.create();
  if (!surface.isValid() || !context.makeCurrent(&surface)) return false;
  // Single- and two-component textures (R8, RG16 …) need GL 3 or ARB_texture_rg.
  const bool textureRG = context.format().majorVersion() >= 3 || context.hasExtension("GL_ARB_texture_rg");
  context.doneCurrent();
  return textureRG;
}

}  // namespace

bool gpuPathAvailable() {
  // The local static is set by the first call, which needs a running QGuiApplication; later calls
  // reuse the answer.
  static const bool available = probeGpu();
  return available;
}

std::unique_ptr<FrameRenderer> makeGpuRenderer() { return std::make_unique<GpuFrameRenderer>(); }

}  // namespace zyl::ui::impl
