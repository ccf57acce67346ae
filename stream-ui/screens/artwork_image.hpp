#pragma once
// A game's cover art: the decoder that both checks fetched bytes and draws
// them, and the view of one decoded cover. Decoding refuses any picture
// that would take more than kArtworkAllocationLimitMegabytes of image
// memory before it allocates it, so a file declaring a huge size is never
// decoded. The decoder may run on any thread (the coordinator checks off
// the main queue); the view is main thread only.
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <span>

namespace zyl::ui {

inline constexpr int kArtworkAllocationLimitMegabytes = 64;

// The picture, or a null image when the bytes are no image the reader
// knows, or it is refused by the limit or fails to decode.
QImage decodeArtwork(std::span<const std::uint8_t> bytes);
// Whether decodeArtwork() gives a picture: the coordinator's artwork check.
bool artworkIsImage(std::span<const std::uint8_t> bytes);

// The cover scaled to fill its width and a height of 82, cropped to keep
// its aspect ratio, in a continuous rounded rectangle of radius 8. Bytes
// that do not decode leave it hidden: no picture, no space taken.
class ZYLSteamArtworkImage : public QWidget {
 public:
  explicit ZYLSteamArtworkImage(std::span<const std::uint8_t> data, QWidget* parent = nullptr);
  void setData(std::span<const std::uint8_t> data);
  bool decoded() const { return !image_.isNull(); }

  static constexpr int kHeight = 82;
  static constexpr qreal kRadius = 8;

  QSize sizeHint() const override { return {160, kHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage image_;
};

}  // namespace zyl::ui
