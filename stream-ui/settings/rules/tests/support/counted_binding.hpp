#pragma once
// A value a settings test owns, behind a binding that counts what reaches it.
#include "stream-ui/settings/rules/binding.hpp"

namespace zyl::ui::test {

template <typename T>
struct Counted {
  T value{};
  int writes = 0;
  ZYLBinding<T> binding() {
    return {[this] { return value; }, [this](T next) {
              value = next;
              ++writes;
            }};
  }
};

}  // namespace zyl::ui::test
