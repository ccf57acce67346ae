#pragma once
// The two looks any widget can take. Main thread.
class QWidget;

namespace zyl::player {

// A card: 20 points of room on every side (the widget's contents margins;
// its layout keeps none of its own), `card` filled, a 1-point `border`
// outline on a rectangle rounded by 10.
void playerCard(QWidget& widget);

// A page: "Outfit-Regular" 16 as the default font, `text` for its texts,
// `background` to the edges, `accent` as the highlight of controls (with
// `accentInk` on it).
void playerPage(QWidget& widget);

}  // namespace zyl::player
