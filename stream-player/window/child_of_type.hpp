#pragma once
// The first direct child of `parent` of the C++ type T (the helpers here
// carry no meta-object of their own, so qobject_cast cannot tell them apart).
#include <QObject>

namespace zyl::player {

template <class T>
T* childOfType(const QObject& parent) {
  for (auto* child : parent.children()) {
    if (auto* found = dynamic_cast<T*>(child)) return found;
  }
  return nullptr;
}

}  // namespace zyl::player
