// Where a value read from the command line goes: a member of a record, stored by the member's
// type, or a routine given the record and the value. One form for the options (members of the
// invocation) and for the steps' arguments (members of each step row's own record).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>

namespace phonesim::cli {

template <class T>
inline constexpr bool kIsOptional = false;
template <class T>
inline constexpr bool kIsOptional<std::optional<T>> = true;

// Stores a read value (a number, a text, a date, or none) into a member of the type it has.
template <class T, class Value>
void assign(T& target, const Value& v) {
  if constexpr (std::is_same_v<T, bool>) {
    target = v.number != 0;
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::optional<std::string>>) {
    target = v.text;
  } else if constexpr (requires { target = v.date; }) {
    target = v.date;
  } else if constexpr (kIsOptional<T>) {
    if constexpr (requires { v.none; })
      if (v.none) {
        target.reset();
        return;
      }
    target = typename T::value_type(v.number);
  } else if constexpr (std::is_same_v<T, int16_t>) {
    target = int16_t(uint16_t(v.number));  // a code written unsigned keeps its 16 bits
  } else {
    static_assert(std::is_integral_v<T>, "no way to store a read value in a member of this type");
    target = T(v.number);
  }
}

template <class Value>
class RecordField {
 public:
  RecordField() = default;
  template <class R, class T>
  RecordField(T R::*member)
      : record_(typeid(R)), store_([member](void* r, const Value& v) { assign(static_cast<R*>(r)->*member, v); }) {}
  template <class R>
  RecordField(void (*set)(R&, const Value&))
      : record_(typeid(R)), store_([set](void* r, const Value& v) { set(*static_cast<R*>(r), v); }) {}
  // A routine written in place: a lambda without captures.
  template <class F>
    requires std::is_class_v<F> && requires(F f) { +f; }
  RecordField(F f) : RecordField(+f) {}

  explicit operator bool() const { return bool(store_); }
  // The type of the record the field belongs to.
  std::type_index record() const { return record_; }

  // Stores the value into a record of the field's type; false, storing nothing, into another.
  bool store(void* record, std::type_index type, const Value& v) const {
    if (!store_ || type != record_) return false;
    store_(record, v);
    return true;
  }
  template <class R>
  bool store(R& record, const Value& v) const {
    return store(&record, typeid(R), v);
  }

 private:
  std::type_index record_ = typeid(void);
  std::function<void(void*, const Value&)> store_;
};

}  // namespace phonesim::cli
