// What the firmware's service table declares about one service: its names, its number, and the
// kind of each argument. The dispatcher decodes arguments by these kinds, the trace prints them by
// them and the authors' service reference lists them. Signatures are interned for the life of the
// process, so a trace record may point at one after the table that declared it is gone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace phonesim {

enum class FwArgKind : uint8_t {
  U32,       // an unsigned number
  I32,       // a signed number
  Ptr,       // the address of a record the firmware reads before it acts
  Out,       // the address of a record the firmware fills
  OptOut,    // as Out, or 0 for none
  Ref,       // the address of a record the firmware keeps or works on itself
  Buffer,    // the address of bytes: a heap block, or a range another argument sizes
  CText,     // a zero-terminated 8-bit text
  WideStr,   // a wide string the firmware reads
  WideDest,  // a wide string the firmware writes
  Routine,   // the address of guest code the firmware calls later
  Variadic,  // the values a format consumes, read as the format asks
};

std::string_view fw_arg_kind_name(FwArgKind kind);

// Writes a record's fields, from its `size` bytes as the call read them, in at most n - 1
// characters; returns the count written (0 when the bytes are too few).
using DescribeRecord = int (*)(const void* bytes, size_t size, char* buf, size_t n);

struct ArgSpec {
  FwArgKind kind = FwArgKind::U32;
  std::string label;   // as faults name it: "the date record"
  std::string record;  // the record's name for Ptr, Out, OptOut, Ref: "FwDate"
  DescribeRecord describe = nullptr;  // for Ptr: the record's fields
  bool operator==(const ArgSpec&) const = default;
};

struct ServiceSignature {
  uint32_t number = 0;     // the entry's number (bit 15 clear)
  std::string name;        // of the call form, e.g. "fw_free"
  std::string value_name;  // of the value form, e.g. "fw_free_address"; empty when it has none
  bool has_call = true;    // false: only the value form exists
  bool returns = true;     // false: r0 keeps what the caller had there
  std::vector<ArgSpec> args;

  // Fixed arguments, the Variadic tail not counted.
  unsigned fixed_args() const;
  bool operator==(const ServiceSignature&) const = default;
};

// A copy that lives as long as the process; equal signatures share one copy.
const ServiceSignature* intern_signature(const ServiceSignature& s);

}  // namespace phonesim
