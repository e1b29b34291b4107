// Clock and timer services: fw_get_date_time, fw_start_timer, fw_stop_timer.
#include <algorithm>

#include "service_decl.h"
#include "simulator.h"

namespace phonesim {

// Each registration runs only while `s` is still good, so the first failure skips the rest and is
// what gets returned.
Status register_time_services(Simulator& sim) {
  Status s;
  if (s) s = sim.add_service(declare(svc::fw_get_date_time, Returns::Nothing, {"the date record", "the time record"},
                                     [](ServiceCall& c, Out<FwDate> date_at, OptOut<FwTime> time_at) {
             // Both records come from a single clock read, so the date and the time describe the
             // same instant.
             const DateTime now = c.clock().now();
             // Value-initialised so that any field not set here is written to the guest as zero.
             FwDate date{};
             date.year = int32_t(now.year);
             date.month = uint8_t(now.month);
             date.day = uint8_t(now.day);
             if (!c.write_record(date_at.at, date, "the date record")) return 0u;
             // The time record is optional: a missing one is skipped. The date is written first,
             // so a failed time write still leaves the date in place.
             if (time_at) {
               FwTime time{};
               time.hour = uint8_t(now.hour);
               time.minute = uint8_t(now.minute);
               time.second = uint8_t(now.second);
               if (!c.write_record(time_at.at, time, "the time record")) return 0u;
             }
             if (c.tracing()) c.note_date(now);
             return 0u;
           }));
  if (s) s = sim.add_service(declare(svc::fw_start_timer, Returns::Nothing, {"the timer record", "the delay", "the callback"},
                                     [](ServiceCall& c, Ptr<FwTimer> record, U32 delay, Routine callback) {
             // A delay of 0 fires on the next tick, so a callback that restarts its timer with 0
             // cannot hold the clock still.
             if (!c.timers().armed(record.at) && c.timers().size() >= TimerQueue::kMaxArmed) {
               // The limit applies only to records not already armed, so re-arming one of
               // kMaxArmed armed timers passes this check.
               c.fail(FaultKind::Runaway, std::to_string(TimerQueue::kMaxArmed) +
                                              " timers are already armed; an applet arms a few");
               return 0u;
             }
             // The delay is at least 1 tick. For example, at tick 100 a delay of 0 gives due 101
             // and a delay of 5 gives due 105.
             const uint64_t due = c.clock().ticks() + std::max<uint32_t>(delay, 1);
             c.timers().start(record.at, due, callback.at);
             c.note = "fires at tick " + std::to_string(due);
             return 0u;
           }));
  if (s) s = sim.add_service(declare(svc::fw_stop_timer, Returns::Nothing, {"the timer record"},
                                     [](ServiceCall& c, Ptr<FwTimer> record) {
             // Stopping a timer that is not armed only changes the note; it does not fail the
             // call.
             c.note = c.timers().stop(record.at) ? "stopped" : "was not running";
             return 0u;
           }));
  return s;
}

}  // namespace phonesim
