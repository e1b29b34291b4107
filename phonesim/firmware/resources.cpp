/*
 * Queries over the flat resource list. Kinds are compared by address, so a resource matches only
 * the very ResourceKind object it was reported with, never another with the same names.
 * describe_leftovers uses of_kind and count_of to build the text of `expect clean`.
 */
#include "resources.h"

#include <algorithm>

namespace phonesim {

std::vector<Resource> of_kind(const std::vector<Resource>& all, const ResourceKind& kind) {
  std::vector<Resource> out;
  for (const Resource& r : all)
    if (r.kind == &kind) out.push_back(r);
  return out;
}

size_t count_of(const std::vector<Resource>& all, const ResourceKind& kind) {
  size_t n = 0;
  for (const Resource& r : all)
    if (r.kind == &kind) n += r.count;
  return n;
}

std::optional<Resource> first_of(const std::vector<Resource>& all, const ResourceKind& kind) {
  for (const Resource& r : all)
    if (r.kind == &kind) return r;
  return std::nullopt;
}

bool holds(const std::vector<Resource>& all, const ResourceKind& kind, uint32_t id) {
  return std::any_of(all.begin(), all.end(), [&](const Resource& r) { return r.kind == &kind && r.id == id; });
}

std::string describe_leftovers(const std::vector<Resource>& all) {
  std::vector<const ResourceKind*> kinds;
  // Each leftover kind is kept once, in the order of its first resource. The stable sort then
  // orders the kinds by rank and keeps that order between kinds of equal rank.
  for (const Resource& r : all)
    if (r.kind->leftover && std::find(kinds.begin(), kinds.end(), r.kind) == kinds.end()) kinds.push_back(r.kind);
  std::stable_sort(kinds.begin(), kinds.end(), [](const ResourceKind* a, const ResourceKind* b) { return a->rank < b->rank; });

  std::string out;
  for (const ResourceKind* kind : kinds) {
    const std::vector<Resource> items = of_kind(all, *kind);
    if (!out.empty()) out += "\n";
    auto text = [](const Resource& r) { return r.origin.empty() ? r.description : r.description + ", allocated at " + r.origin; };
    // An Alone kind shows only its first entry, with no count.
    if (kind->listing == ResourceKind::Listing::Alone) {
      out += std::string(kind->one) + " " + text(items.front());
      continue;
    }
    // Entries that stand for many add up here: one entry with count 1000 gives "1000 heap blocks
    // live".
    const size_t n = count_of(items, *kind);
    out += std::to_string(n) + " " + std::string(n == 1 ? kind->one : kind->many) + ":";
    for (size_t i = 0; i < items.size(); ++i)
      out += (kind->listing == ResourceKind::Listing::Lines ? "\n  " : i ? ", " : " ") + text(items[i]);
  }
  return out;
}

}  // namespace phonesim
