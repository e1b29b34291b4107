// cfgprobe: a settings block of every item kind, loaded at start by the runtime's shared
// routine. It stays loaded and does nothing else, so that the block and the routine's result
// can be read from the simulated phone, and its image serves as a settings block to edit.
#include "config_items.h"
#include "csm.h"

struct ProbeSettings {
  CfgChoice<3> mode;
  CfgPath<32> sound;
  CfgText<16> label;
  CfgNumber level;
  CfgNumber offset;
  CfgOnOff enabled;
};
static_assert(sizeof(ProbeSettings) == 144 + 76 + 60 + 48 + 48 + 48);

extern "C" {

[[gnu::section(".config")]] constinit ProbeSettings cfg = {
    cfg_choice("mode", 2, {"off", "daily", "weekdays"}),
    cfg_path<32>("sound", "0:\\Sounds\\probe.mp3"),
    cfg_text<16>("label", "Probe"),
    cfg_number("level", 0, 9, 5),
    cfg_number("offset", -100, 100, -7),
    cfg_onoff("enabled", true),
};

// What cfg_load_or_create returned: the index of the path used, or -1.
int load_result = -2;

}  // extern "C"

int main() {
  static const char* const paths[] = {"4:\\probe\\probe.bcfg", "0:\\probe\\probe.bcfg"};
  load_result = cfg_load_or_create(cfg, paths);
  return 0;
}
