// Plugins: host libraries that answer firmware services the kit has no model of
// (phonesim/plugin.h is their side). A PluginSet loads them once, before the phone starts, and
// keeps what they registered; it adds their services to a simulator at every start and reset
// (SimulatorOptions::more_services), each decoded and checked by the kinds its plugin declared.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "result.h"
#include "resources.h"
#include "service_signature.h"
#include "simulator.h"

struct PhonesimPlugin;

namespace phonesim {

class PluginSet {
 public:
  PluginSet();
  ~PluginSet();
  PluginSet(const PluginSet&) = delete;
  PluginSet& operator=(const PluginSet&) = delete;

  // Loads "LIB.so[,ARG...]" and runs its install. Refused: a library that does not load, one
  // without phonesim_plugin_version or phonesim_plugin_install, another API version, an install
  // that fails, a service number or name registered twice or one of the firmware's own.
  Status load(const std::string& given);

  // Adds every plugin's services and an area reporting what they hold.
  Status register_services(Simulator& sim) const;

  // The options' hook that does it (the set must outlive the simulators).
  std::function<Status(Simulator&)> registrar() const {
    return [this](Simulator& sim) { return register_services(sim); };
  }

  size_t size() const { return plugins_.size(); }

  // A kind of resource a plugin named, kept for the life of the set.
  const ResourceKind& kind(const std::string& one, const std::string& many, bool leftover);

 private:
  std::vector<std::unique_ptr<PhonesimPlugin>> plugins_;
  std::deque<std::string> names_;
  std::deque<ResourceKind> kinds_;
};

// The listing of --list-services: every entry of the table, by number, with the kinds and
// labels of its arguments, its result and who answers it.
std::string list_services(const Simulator& sim);

}  // namespace phonesim
