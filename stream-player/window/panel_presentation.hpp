#pragma once
// How a panel window first shows: window-modal over its parent (the sheet)
// when it has one, else centred on the primary screen, raised and active.
// Main thread.
class QDialog;

namespace zyl::player {

void presentPanel(QDialog& panel);

}  // namespace zyl::player
