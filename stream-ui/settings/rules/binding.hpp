#pragma once
// A read-write reference to a value its caller owns: the get/set pair every
// settings control edits through. Components never keep a copy; the owner
// validates, applies and persists. Main thread only, like the screens.
#include <functional>
#include <memory>
#include <utility>

namespace zyl::ui {

template <typename T>
struct ZYLBinding {
  std::function<T()> get{};
  std::function<void(T)> set{};

  // A binding over a value the caller keeps alive for the binding's life.
  static ZYLBinding to(T& value) {
    return {[&value] { return value; }, [&value](T next) { value = std::move(next); }};
  }
  // A binding that reads `value` and drops every write.
  static ZYLBinding constant(T value) {
    return {[value] { return value; }, [](T) {}};
  }
};

// The binding of one field of a bound record: reading gives the record's
// field, writing reads the record, changes that field alone and writes the
// whole record back once.
template <typename Record, typename Field>
ZYLBinding<Field> fieldBinding(ZYLBinding<Record> record, Field Record::*member) {
  auto shared = std::make_shared<ZYLBinding<Record>>(std::move(record));
  return {[shared, member] { return shared->get().*member; },
          [shared, member](Field value) {
            Record next = shared->get();
            next.*member = std::move(value);
            shared->set(std::move(next));
          }};
}

}  // namespace zyl::ui
