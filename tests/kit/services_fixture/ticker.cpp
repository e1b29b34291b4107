// Calls each service of its own table once, so that each SWI lands in the image.
#include "applet_services.h"

static uint32_t error;

int main() {
  const uint32_t t = fw_get_tick();
  fw_beep(1, 2, 3, 4);
  (void)fw_tick_base();
  return fw_unlink("4:\\old.txt", &error) + int(t);
}
