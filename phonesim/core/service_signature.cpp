#include "service_signature.h"

#include <deque>
#include <map>
#include <mutex>

namespace phonesim {

std::string_view arg_kind_name(ArgKind kind) {
  switch (kind) {
    case ArgKind::U32: return "U32";
    case ArgKind::I32: return "I32";
    case ArgKind::Ptr: return "Ptr";
    case ArgKind::Out: return "Out";
    case ArgKind::OptOut: return "OptOut";
    case ArgKind::Ref: return "Ref";
    case ArgKind::Buffer: return "Buffer";
    case ArgKind::CText: return "CText";
    case ArgKind::WideStr: return "WideStr";
    case ArgKind::WideDest: return "WideDest";
    case ArgKind::Routine: return "Routine";
    case ArgKind::Variadic: return "Variadic";
  }
  return "?";
}

unsigned ServiceSignature::fixed_args() const {
  unsigned n = 0;
  for (const ArgSpec& a : args)
    if (a.kind != ArgKind::Variadic) ++n;
  return n;
}

const ServiceSignature* intern_signature(const ServiceSignature& s) {
  // A phone registers its services at creation and at every reset: a few dozen signatures,
  // the same ones each time.
  static std::mutex lock;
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
