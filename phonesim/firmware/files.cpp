// The firmware's fw_open, fw_read, fw_write, fw_close, fw_file_stat over the drives given per run.
#include "simulator.h"

namespace phonesim {

Status register_file_services(Simulator&) { return {}; }

}  // namespace phonesim
