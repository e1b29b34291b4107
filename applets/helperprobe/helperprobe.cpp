// helperprobe: stays loaded and does nothing by itself; its routines run the runtime's helpers
// when the simulator calls them, so that each can be checked on the real ARM code.
#include "config_items.h"
#include "csm.h"
#include "helpers.h"

struct ProbeSettings {
  CfgNumber level;
  CfgText<16> label;
};

extern "C" {

[[gnu::section(".config")]] constinit ProbeSettings cfg = {
    cfg_number("level", 0, 9, 5),
    cfg_text<16>("label", "Probe"),
};

// Zero at load, since the applet has no initialised data: probe_wide sets them up.
uint16_t ws_body[1 + 24];
WideString ws;
uint16_t other_body[1 + 8];
WideString other;
char line[16];
char chunk[8];
char joined[256];

// n numbers of a generator seeded with `seed` into out; with bound, each below it.
void probe_random(uint32_t seed, uint32_t bound, uint32_t* out, uint32_t n) {
  FwRandom r = fw_random_seeded(seed);
  for (uint32_t i = 0; i < n; ++i) out[i] = bound ? fw_random_below(&r, bound) : fw_random_next(&r);
}

// `ws` becomes text + number (padded) + `other`'s text ("ok"); returns the units appended.
int probe_wide(const char* text, int32_t number, int digits) {
  ws.body = ws_body;
  ws.max_length = 24;
  other.body = other_body;
  other.max_length = 8;
  fw_ws_clear(&ws);
  fw_ws_clear(&other);
  fw_ws_append_text(&other, "ok");
  int n = fw_ws_append_text(&ws, text);
  n += fw_ws_append_number(&ws, number, digits);
  n += fw_ws_append(&ws, &other);
  return n;
}

// Every line of the file, each followed by '|', into `joined`; the count of lines, or -1.
int probe_lines(const char* path) {
  FwLineReader reader;
  if (fw_lines_open(&reader, path, chunk, sizeof chunk) != 0) return -1;
  int count = 0;
  uint32_t at = 0;
  for (int n; (n = fw_lines_next(&reader, line, sizeof line)) >= 0; ++count) {
    for (int i = 0; i < n && at + 2 < sizeof joined; ++i) joined[at++] = line[i];
    if (at + 2 < sizeof joined) joined[at++] = '|';
  }
  joined[at] = 0;
  fw_lines_close(&reader);
  return count;
}

// Sets the level and saves the block to `path`.
int probe_save(const char* path, int32_t level) {
  cfg.level.value = level;
  return cfg_save(cfg, path);
}

}  // extern "C"

// The routines are called only from outside: main names them, so that the link keeps them.
void* volatile probe_routines[4];

int main() {
  probe_routines[0] = reinterpret_cast<void*>(probe_random);
  probe_routines[1] = reinterpret_cast<void*>(probe_wide);
  probe_routines[2] = reinterpret_cast<void*>(probe_lines);
  probe_routines[3] = reinterpret_cast<void*>(probe_save);
  return 0;
}
