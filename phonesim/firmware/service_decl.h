// How a firmware area declares a service: once, by its number from the runtime's table, with
// the kind and label of each argument and a handler that takes the decoded values.
//
//   declare(svc::fw_get_date_time, Returns::Nothing, {"the date record", "the time record"},
//           [](ServiceCall& c, Out<FwDate> date, OptOut<FwTime> time) -> uint32_t { ... })
//
// The handler's parameter types are the argument kinds (U32, I32, Ptr<R>, Out<R>, OptOut<R>,
// Ref<R>, Buffer, CText<Limit>, WideStr, WideDest, Routine, Variadic). Before the handler runs,
// the dispatcher reads each argument, checks it by its kind (a record readable or writable, a
// text terminated in reach, a wide string's header and body) and faults naming the service and
// the argument's label when it is bad; the handler is then not run. The names of the call form
// and of the value form come from the runtime's table (service_numbers.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "guest_records.h"
#include "service_numbers.h"
#include "service_table.h"
#include "wide_text.h"

namespace phonesim {

enum class Returns { Value, Nothing };

using U32 = uint32_t;
using I32 = int32_t;

// A record the firmware reads: read whole before the handler runs.
template <class R>
struct Ptr {
  uint32_t at = 0;
  R value{};
};
// A record the firmware fills: checked writable before the handler runs.
template <class R>
struct Out {
  uint32_t at = 0;
};
// As Out, or 0 for none.
template <class R>
struct OptOut {
  uint32_t at = 0;
  explicit operator bool() const { return at != 0; }
};
// A record whose address the firmware keeps or works on itself (a timer, a GUI record).
template <class R>
struct Ref {
  uint32_t at = 0;
};
// Bytes whose extent another argument gives; the handler checks the range.
struct Buffer {
  uint32_t at = 0;
};
// A zero-terminated 8-bit text, read up to Limit bytes; a text that long may lack its terminator.
// The text lives in the call's scratch buffers, valid while the handler runs.
template <size_t Limit>
struct CText {
  static constexpr size_t kLimit = Limit;
  uint32_t at = 0;
  std::string_view text;
  bool reached_limit() const { return text.size() >= Limit; }
};
// A wide string the firmware reads: its text, bounded by the header's maximum.
struct WideStr {
  uint32_t at = 0;
  std::u16string text;
};
// A wide string the firmware writes: its header.
struct WideDest {
  uint32_t at = 0;
  WideHeader header{};
};
// Guest code the firmware calls later.
struct Routine {
  uint32_t at = 0;
};
// The values after the fixed arguments, read by the handler as its format asks.
struct Variadic {
  unsigned first = 0;  // the index of the first one
};

// ---------------------------------------------------------------------------------------------
// Decoding, one kind at a time

// The characters of a text argument the trace keeps.
inline constexpr size_t kShownUnits = 48;

template <class T>
struct ArgCodec;

template <>
struct ArgCodec<uint32_t> {
  static constexpr FwArgKind kind = FwArgKind::U32;
  static std::string_view record() { return {}; }
  static std::optional<uint32_t> decode(ServiceCall&, unsigned, uint32_t raw, const char*) { return raw; }
};
template <>
struct ArgCodec<int32_t> {
  static constexpr FwArgKind kind = FwArgKind::I32;
  static std::string_view record() { return {}; }
  static std::optional<int32_t> decode(ServiceCall&, unsigned, uint32_t raw, const char*) { return int32_t(raw); }
};
template <class R>
struct ArgCodec<Ptr<R>> {
  static constexpr FwArgKind kind = FwArgKind::Ptr;
  static std::string_view record() { return R::kName; }
  static int describe(const void* bytes, size_t size, char* buf, size_t n) {
    if (size < R::kReadBytes) return 0;
    R r{};
    std::memcpy(&r, bytes, R::kReadBytes);
    return describe_record(r, buf, n);
  }
  static std::optional<Ptr<R>> decode(ServiceCall& c, unsigned i, uint32_t raw, const char* label) {
    Ptr<R> p{raw, {}};
    if (!c.read(raw, &p.value, R::kReadBytes, label)) return std::nullopt;
    if (c.tracing()) c.show(i, &p.value, R::kReadBytes);
    return p;
  }
};
template <class R>
struct ArgCodec<Out<R>> {
  static constexpr FwArgKind kind = FwArgKind::Out;
  static std::string_view record() { return R::kName; }
  static std::optional<Out<R>> decode(ServiceCall& c, unsigned, uint32_t raw, const char* label) {
    if (!c.check_range(raw, sizeof(R), true, label)) return std::nullopt;
    return Out<R>{raw};
  }
};
template <class R>
struct ArgCodec<OptOut<R>> {
  static constexpr FwArgKind kind = FwArgKind::OptOut;
  static std::string_view record() { return R::kName; }
  static std::optional<OptOut<R>> decode(ServiceCall& c, unsigned, uint32_t raw, const char* label) {
    if (raw && !c.check_range(raw, sizeof(R), true, label)) return std::nullopt;
    return OptOut<R>{raw};
  }
};
template <class R>
struct ArgCodec<Ref<R>> {
  static constexpr FwArgKind kind = FwArgKind::Ref;
  static std::string_view record() { return R::kName; }
  static std::optional<Ref<R>> decode(ServiceCall&, unsigned, uint32_t raw, const char*) { return Ref<R>{raw}; }
};
template <>
struct ArgCodec<Buffer> {
  static constexpr FwArgKind kind = FwArgKind::Buffer;
  static std::string_view record() { return {}; }
  static std::optional<Buffer> decode(ServiceCall&, unsigned, uint32_t raw, const char*) { return Buffer{raw}; }
};
template <size_t Limit>
struct ArgCodec<CText<Limit>> {
  static constexpr FwArgKind kind = FwArgKind::CText;
  static std::string_view record() { return {}; }
  static std::optional<CText<Limit>> decode(ServiceCall& c, unsigned i, uint32_t raw, const char* label) {
    std::string& t = c.scratch().texts[i % c.scratch().texts.size()];
    if (!c.read_text_into(t, raw, Limit, label)) return std::nullopt;
    if (c.tracing()) c.show(i, t.data(), std::min(t.size(), kShownUnits), t.size() > kShownUnits);
    return CText<Limit>{raw, t};
  }
};
template <>
struct ArgCodec<WideStr> {
  static constexpr FwArgKind kind = FwArgKind::WideStr;
  static std::string_view record() { return "WideString"; }
  static std::optional<WideStr> decode(ServiceCall& c, unsigned i, uint32_t raw, const char* label) {
    std::optional<std::u16string> t = c.read_wide(raw, label);
    if (!t) return std::nullopt;
    if (c.tracing()) c.show(i, t->data(), 2 * std::min(t->size(), kShownUnits), t->size() > kShownUnits);
    return WideStr{raw, std::move(*t)};
  }
};
template <>
struct ArgCodec<WideDest> {
  static constexpr FwArgKind kind = FwArgKind::WideDest;
  static std::string_view record() { return WideHeader::kName; }
  // Shown by its address: the text it receives is the call's note.
  static std::optional<WideDest> decode(ServiceCall& c, unsigned, uint32_t raw, const char* label) {
    std::optional<WideHeader> h = c.read_record<WideHeader>(raw, label);
    if (!h) return std::nullopt;
    return WideDest{raw, *h};
  }
};
template <>
struct ArgCodec<Routine> {
  static constexpr FwArgKind kind = FwArgKind::Routine;
  static std::string_view record() { return {}; }
  static std::optional<Routine> decode(ServiceCall& c, unsigned i, uint32_t raw, const char*) {
    if (c.tracing()) {
      const std::string place = c.describe_address(raw);
      c.show(i, place.data(), place.size());
    }
    return Routine{raw};
  }
};

// ---------------------------------------------------------------------------------------------
// Declarations

namespace decl_detail {

template <class F>
struct Signature : Signature<decltype(&F::operator())> {};
template <class C, class R, class... A>
struct Signature<R (C::*)(ServiceCall&, A...) const> {
  using Args = std::tuple<std::decay_t<A>...>;
};
template <class R, class... A>
struct Signature<R (*)(ServiceCall&, A...)> {
  using Args = std::tuple<std::decay_t<A>...>;
};

template <class T>
inline constexpr bool is_variadic = std::is_same_v<T, Variadic>;

template <class Args, size_t... I>
std::optional<Args> decode_all(ServiceCall& c, const std::array<const char*, sizeof...(I)>& labels,
                               std::index_sequence<I...>) {
  Args out;
  // Left to right, stopping at the first bad argument.
  const bool ok = ([&] {
    using T = std::tuple_element_t<I, Args>;
    if constexpr (is_variadic<T>) {
      std::get<I>(out) = Variadic{unsigned(I)};
      return true;
    } else {
      const uint32_t raw = c.arg(unsigned(I));
      if (c.failed()) return false;
      std::optional<T> v = ArgCodec<T>::decode(c, unsigned(I), raw, labels[I]);
      if (!v) return false;
      std::get<I>(out) = std::move(*v);
      return true;
    }
  }() && ...);
  if (!ok) return std::nullopt;
  return out;
}

template <class T>
DescribeRecord describe_of() {
  if constexpr (requires { &ArgCodec<T>::describe; })
    return &ArgCodec<T>::describe;
  else
    return nullptr;
}

template <class Args, size_t... I>
std::vector<ArgSpec> specs(const std::array<const char*, sizeof...(I)>& labels, std::index_sequence<I...>) {
  std::vector<ArgSpec> out;
  (
      [&] {
        using T = std::tuple_element_t<I, Args>;
        if constexpr (is_variadic<T>)
          out.push_back({FwArgKind::Variadic, labels[I], {}});
        else
          out.push_back({ArgCodec<T>::kind, labels[I], std::string(ArgCodec<T>::record()), describe_of<T>()});
      }(),
      ...);
  return out;
}

// The names of entry `number`'s call form and value form in the runtime's table.
ServiceEntry named_entry(uint32_t number, std::string name);

}  // namespace decl_detail

// A service with a routine, named `name`.
template <class F, size_t N>
ServiceEntry declare_named(uint32_t number, std::string name, Returns returns,
                           const std::array<const char*, N>& labels, F handler) {
  using Args = typename decl_detail::Signature<F>::Args;
  static_assert(std::tuple_size_v<Args> == N, "one label for each argument of the handler");

  ServiceEntry e = decl_detail::named_entry(number, std::move(name));
  ServiceSignature sig;
  sig.number = e.number;
  sig.name = e.name;
  sig.value_name = e.value_name;
  sig.returns = returns == Returns::Value;
  sig.args = decl_detail::specs<Args>(labels, std::make_index_sequence<N>());
  e.signature = intern_signature(sig);
  e.argc = uint8_t(e.signature->fixed_args());
  e.returns = sig.returns;
  e.call = [handler = std::move(handler), labels](ServiceCall& c) -> uint32_t {
    std::optional<Args> args = decl_detail::decode_all<Args>(c, labels, std::make_index_sequence<N>());
    if (!args) return 0;
    return std::apply([&](auto&&... a) { return uint32_t(handler(c, std::move(a)...)); }, std::move(*args));
  };
  return e;
}

// A service of the runtime's table (its names come from there), with a label for each argument.
template <class F, size_t N>
ServiceEntry declare(uint32_t number, Returns returns, const char* const (&labels)[N], F handler) {
  std::array<const char*, N> l;
  std::copy(labels, labels + N, l.begin());
  return declare_named(number, std::string(runtime_service_name(number)), returns, l, std::move(handler));
}
// A service of the runtime's table without arguments.
template <class F>
ServiceEntry declare(uint32_t number, Returns returns, F handler) {
  return declare_named(number, std::string(runtime_service_name(number)), returns, std::array<const char*, 0>{},
                       std::move(handler));
}

// An entry that only holds a value (a record's address or a number); `number` is its value form.
ServiceEntry declare_value(uint32_t number, std::function<uint32_t()> value);

}  // namespace phonesim
