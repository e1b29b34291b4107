/*
 * Names argument kinds for printing, counts a signature's fixed arguments, and keeps one
 * process-lifetime copy of each distinct signature. intern_signature is the only writer of its
 * shared store and holds a mutex while it works, so services may be registered from several
 * threads at once.
 */
#include "service_signature.h"

#include <deque>
#include <map>
#include <mutex>

namespace phonesim {

std::string_view fw_arg_kind_name(FwArgKind kind) {
  switch (kind) {
    case FwArgKind::U32: return "U32";
    case FwArgKind::I32: return "I32";
    case FwArgKind::Ptr: return "Ptr";
    case FwArgKind::Out: return "Out";
    case FwArgKind::OptOut: return "OptOut";
    case FwArgKind::Ref: return "Ref";
    case FwArgKind::Buffer: return "Buffer";
    case FwArgKind::CText: return "CText";
    case FwArgKind::WideStr: return "WideStr";
    case FwArgKind::WideDest: return "WideDest";
    case FwArgKind::Routine: return "Routine";
    case FwArgKind::Variadic: return "Variadic";
  }
  return "?";
}

unsigned ServiceSignature::fixed_args() const {
  unsigned n = 0;
  for (const ArgSpec& a : args)
    if (a.kind != FwArgKind::Variadic) ++n;
  return n;
}

const ServiceSignature* intern_signature(const ServiceSignature& s) {
  // A phone registers its services at creation and at every reset: a few dozen signatures,
  // the same ones each time.
  static std::mutex lock;
  // A deque keeps existing elements in place when it grows at the back, so pointers already handed
  // out stay valid. The multimap only narrows the search to signatures with the same number before
  // the full comparison.
  static std::deque<ServiceSignature> kept;
  static std::multimap<uint32_t, const ServiceSignature*> by_number;
  std::lock_guard<std::mutex> hold(lock);
  auto [from, to] = by_number.equal_range(s.number);
  for (auto it = from; it != to; ++it)
    if (*it->second == s) return it->second;
  kept.push_back(s);
  by_number.emplace(s.number, &kept.back());
  return &kept.back();
}

}  // namespace phonesim
