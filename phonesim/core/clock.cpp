/*
 * Converts between DateTime and seconds since 1970 with std::chrono's civil calendar, and reads
 * and writes the "YYYY-MM-DD HH:MM[:SS]" text. Clock::now adds the whole seconds of ticks elapsed
 * to a base. Before any set, that base is the default DateTime at tick 0. After a set, it is the
 * set time at the tick of the set.
 */
#include "clock.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>

namespace phonesim {

namespace {

using namespace std::chrono;

// Expects fields valid() accepts. Example: 1970-01-02 00:00:01 gives 1 * 86400 + 1 = 86401.
int64_t to_seconds(const DateTime& dt) {
  const sys_days d = year_month_day{year{dt.year}, month{dt.month}, day{dt.day}};
  return int64_t(d.time_since_epoch().count()) * 86400 + dt.hour * 3600 + dt.minute * 60 +
         dt.second;
}

// / truncates toward zero, so a negative remainder is moved into 0..86399 with one day less.
// Example: s = -1 gives days -1 and rest 86399, which is 1969-12-31 23:59:59.
DateTime from_seconds(int64_t s) {
  int64_t days = s / 86400;
  int64_t rest = s % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  const year_month_day ymd{sys_days{std::chrono::days{days}}};
  DateTime dt;
  dt.year = int(ymd.year());
  dt.month = unsigned(ymd.month());
  dt.day = unsigned(ymd.day());
  dt.hour = unsigned(rest / 3600);
  dt.minute = unsigned(rest / 60 % 60);
  dt.second = unsigned(rest % 60);
  return dt;
}

// ymd.ok() checks the month and the day within that month, leap days included. The year bound
// keeps the year within four digits.
bool valid(const DateTime& dt) {
  const year_month_day ymd{year{dt.year}, month{dt.month}, day{dt.day}};
  return ymd.ok() && dt.year >= 1 && dt.year <= 9999 && dt.hour < 24 && dt.minute < 60 &&
         dt.second < 60;
}

}  // namespace

Result<DateTime> parse_date_time(const std::string& text) {
  DateTime dt;
  unsigned sec = 0;
  char tail = 0;
  // %c catches anything after the seconds, making n 7, which is refused. With n == 5 the second
  // scan looks for a character after the minutes: "2024-03-03 07:05" passes with second 0, but
  // "2024-03-03 07:05:" fails.
  int n = std::sscanf(text.c_str(), "%d-%u-%u %u:%u:%u%c", &dt.year, &dt.month, &dt.day, &dt.hour,
                      &dt.minute, &sec, &tail);
  if (n == 6) {
    dt.second = sec;
  } else if (n != 5 || std::sscanf(text.c_str(), "%*d-%*u-%*u %*u:%*u%c", &tail) == 1) {
    return Error{"'" + text + "' is not a date and time of the form YYYY-MM-DD HH:MM[:SS]"};
  }
  if (!valid(dt)) return Error{"'" + text + "' is not a valid date and time"};
  return dt;
}

// Every fw_get_date_time notes its answer in the trace, on the path of every message the clock
// plugin answers: the text of "%04d-%02u-%02u %02u:%02u:%02u", without printf.
std::string format_date_time(const DateTime& dt) {
  std::string out;
  append_date_time(out, dt);
  return out;
}

void append_date_time(std::string& out, const DateTime& dt) {
  char buf[96];
  char* p = buf;
  char* const end = buf + sizeof buf;
  // A negative value's sign takes one of the width's places: -5 at width 4 prints "-005".
  auto padded = [&](int64_t v, int width) {
    if (v < 0) *p++ = '-', v = -v, --width;
    char digits[24];
    char* d = std::to_chars(digits, digits + sizeof digits, v).ptr;
    for (int k = int(d - digits); k < width; ++k) *p++ = '0';
    p = std::copy(digits, d, p);
  };
  padded(dt.year, 4);
  for (auto [sep, v] : {std::pair{'-', dt.month}, {'-', dt.day}, {' ', dt.hour}, {':', dt.minute}, {':', dt.second}}) {
    *p++ = sep;
    if (v < 100) {  // every valid field: two digits without a detour
      *p++ = char('0' + v / 10);
      *p++ = char('0' + v % 10);
    } else {
      padded(v, 2);
    }
  }
  // The end clamp keeps the append inside the buffer.
  out.append(buf, p < end ? p : end);
}

// Whole seconds only: 215 ticks still show the base second. If never set, 432 ticks after tick 0
// give 2024-03-03 07:05:02.
DateTime Clock::now() const {
  if (!initialised_) {
    const int64_t base = to_seconds(DateTime{});
    return from_seconds(base + int64_t(ticks_ / kTicksPerSecond));
  }
  return from_seconds(set_seconds_ + int64_t((ticks_ - set_at_) / kTicksPerSecond));
}

// An invalid time leaves the clock unchanged. set_at_ records the present tick so now() counts
// only the ticks after it.
Status Clock::set(const DateTime& dt) {
  if (!valid(dt)) return Error{"invalid date and time " + format_date_time(dt)};
  set_seconds_ = to_seconds(dt);
  set_at_ = ticks_;
  initialised_ = true;
  return {};
}

}  // namespace phonesim
