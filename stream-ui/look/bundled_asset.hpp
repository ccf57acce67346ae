#pragma once
// The images that ship with the client (platform marks, the game store's
// mark): a resource name without extension → the decoded PNG, looked up and
// decoded again on every call (no cache). Never fails: a bad name, a missing
// file or one that does not decode gives the "photo" symbol instead, in a
// square of `fallbackSide`. Main thread, while views are built.
#include <QImage>

#include <string_view>

namespace zyl::ui {

struct ZYLBundledAsset {
  ZYLBundledAsset() = delete;

  // Decoding stops at this many megabytes of image memory: an image of the
  // client is 128 × 128; a hostile file never gets to allocate more.
  static constexpr int kAllocationLimitMegabytes = 16;

  static QImage image(std::string_view name, qreal fallbackSide = 128);
};

}  // namespace zyl::ui
