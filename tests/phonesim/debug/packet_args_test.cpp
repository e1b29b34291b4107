// The argument schema of the stub's packets on its own: which texts fit a schema, what they read
// as, and which fault decides the answer when they do not; and which schemas are well formed.
#include <gtest/gtest.h>

#include <string>

#include "packet_args.h"
#include "rsp_packet.h"

namespace phonesim::debug {
namespace {

// Each read argument as TEXT/NUMBER (hex), or #BYTES (hex) for byte arguments, or "-" for one
// the packet left out.
std::string describe(const PacketArgs& args) {
  std::string out;
  for (size_t i = 0; i < args.count; ++i) {
    const PacketArg& a = args[i];
    if (!out.empty()) out += ' ';
    char number[16];
    std::snprintf(number, sizeof number, "%x", a.number);
    if (!a.present) out += '-';
    else if (!a.bytes.empty()) out += '#' + to_hex(a.bytes.data(), a.bytes.size());
    else out += std::string(a.text) + '/' + number;
  }
  return out;
}

struct ArgsCase {
  const char* schema;
  const char* text;
  ArgFault fault;
  const char* args;  // as describe() puts them; only checked when there is no fault
};

void PrintTo(const ArgsCase& c, std::ostream* os) { *os << '"' << c.schema << "\" <- \"" << c.text << '"'; }

class SchemaReads : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(SchemaReads, TheTextAsItsKindsSay) {
  const ArgsCase& c = GetParam();
  const PacketArgs got = parse_packet_args(c.schema, c.text);
  EXPECT_EQ(int(got.fault), int(c.fault));
  if (c.fault == ArgFault::None) {
    EXPECT_EQ(describe(got), c.args);
  }
}

constexpr ArgFault kOk = ArgFault::None;
constexpr ArgFault kBad = ArgFault::Malformed;

INSTANTIATE_TEST_SUITE_P(
    Table, SchemaReads,
    ::testing::Values(
        // Numbers: whole field, hex, 32 bits however many leading zeros.
        ArgsCase{"x,x", "100,20", kOk, "100/100 20/20"},
        ArgsCase{"x,x", "000000000123,4", kOk, "000000000123/123 4/4"},
        ArgsCase{"x,x", "123456789,4", kBad, ""}, ArgsCase{"x,x", "zz,4", kBad, ""},
        ArgsCase{"x,x", "100", kBad, ""}, ArgsCase{"x,x", "100,", kBad, ""},
        ArgsCase{"x,x", ",4", kBad, ""},
        ArgsCase{"x,x", "1,2,3", kBad, ""},  // the last argument is the whole rest
        ArgsCase{"g", "5", kOk, "5/5"}, ArgsCase{"g", "05", kOk, "05/5"}, ArgsCase{"g", "005", kBad, ""},
        ArgsCase{"g", "", kBad, ""},
        // Registers: the missing separator is found before the register is read.
        ArgsCase{"r=w", "f=78563412", kOk, "f/f 78563412/12345678"},
        ArgsCase{"r=w", "19=00000000", kOk, "19/19 00000000/0"},  // cpsr
        ArgsCase{"r=w", "10=00000000", ArgFault::BadRegister, ""},
        ArgsCase{"r=w", "zz=00000000", ArgFault::BadRegister, ""},
        ArgsCase{"r=w", "zz", kBad, ""}, ArgsCase{"r=w", "0=1234", kBad, ""},
        ArgsCase{"r=w", "0=1234567g", kBad, ""},
        ArgsCase{"r", "", ArgFault::BadRegister, ""},
        // Bytes: separators inside binary data are data.
        ArgsCase{"x,x:h", "10,2:0a0b", kOk, "10/10 2/2 #0a0b"},
        ArgsCase{"x,x:h", "10,2:0a0", kBad, ""}, ArgsCase{"x,x:h", "10,2:0g", kBad, ""},
        ArgsCase{"x,x:h", "10,2", kBad, ""},
        ArgsCase{"x,x:b", "10,4:a:,}]", kOk, "10/10 4/4 #613a2c7d"},
        ArgsCase{"x,x:b", "10,1:}", kBad, ""},
        // Breakpoints: the type decides before the address is looked at.
        ArgsCase{"k,x,x[;*]", "0,100,4", kOk, "0/0 100/100 4/4"},
        ArgsCase{"k,x,x[;*]", "1,100,4;X1,ff", kOk, "1/1 100/100 4/4 X1,ff/0"},
        ArgsCase{"k,x,x[;*]", "2,zz", ArgFault::Unsupported, ""},
        ArgsCase{"k,x,x[;*]", "22,1,4", kBad, ""}, ArgsCase{"k,x,x[;*]", ",1,4", kBad, ""},
        ArgsCase{"k,x,x[;*]", "0,100", kBad, ""}, ArgsCase{"k,x,x[;*]", "0", kBad, ""},
        // Optional tails, and resume addresses that may be empty.
        ArgsCase{"x[;p]", "05", kOk, "05/5"}, ArgsCase{"x[;p]", "05;100", kOk, "05/5 100/100"},
        ArgsCase{"x[;p]", "05;", kOk, "05/5 -"}, ArgsCase{"x[;p]", "05;xyz", kBad, ""},
        ArgsCase{"x[;p]", "zz;100", kBad, ""}, ArgsCase{"x[;p]", "", kBad, ""},
        ArgsCase{"p", "", kOk, "-"}, ArgsCase{"p", "12zz", kBad, ""},
        ArgsCase{"[x]", "", kOk, ""}, ArgsCase{"[x]", "7", kOk, "7/7"},
        // Feature documents: an unknown name before a malformed range.
        ArgsCase{"a:x,x", "target.xml:0,40", kOk, "target.xml/0 0/0 40/40"},
        ArgsCase{"a:x,x", "other.xml:zz", ArgFault::UnknownAnnex, ""},
        ArgsCase{"a:x,x", "target.xml", kBad, ""}, ArgsCase{"a:x,x", "target.xml:zz", kBad, ""},
        // Thread ids: ours (1) or another's (0), never a fault.
        ArgsCase{"s[:t]", "c", kOk, "c/0"}, ArgsCase{"s[:t]", "c:1", kOk, "c/0 1/1"},
        ArgsCase{"s[:t]", "S05:p1.-1", kOk, "S05/0 p1.-1/1"}, ArgsCase{"s[:t]", "c:2", kOk, "c/0 2/0"},
        ArgsCase{"s[:t]", "c:", kOk, "c/0 /0"}, ArgsCase{"s[:t]", "c:1:2", kOk, "c/0 1:2/0"},
        // Nothing, or anything.
        ArgsCase{"", "", kOk, ""}, ArgsCase{"", "1", kBad, ""},
        ArgsCase{"*", "a;b:c,d=e", kOk, "a;b:c,d=e/0"}));

struct SchemaCase {
  const char* schema;
  bool valid;
};

void PrintTo(const SchemaCase& c, std::ostream* os) { *os << '"' << c.schema << '"'; }

class SchemaForm : public ::testing::TestWithParam<SchemaCase> {};

TEST_P(SchemaForm, IsCheckedBeforeUse) {
  EXPECT_EQ(valid_schema(GetParam().schema), GetParam().valid) << GetParam().schema;
  if (!GetParam().valid) {
    EXPECT_EQ(int(parse_packet_args(GetParam().schema, "").fault), int(ArgFault::Unsupported))
        << "a broken schema fits no packet";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SchemaForm,
    ::testing::Values(SchemaCase{"", true}, SchemaCase{"*", true}, SchemaCase{"x,x:h", true},
                      SchemaCase{"k,x,x[;*]", true}, SchemaCase{"x[;p]", true}, SchemaCase{"[x]", true},
                      SchemaCase{"r=w", true}, SchemaCase{"x,x,x,x", true},
                      SchemaCase{"xx", false},        // no separator between two arguments
                      SchemaCase{"x,", false}, SchemaCase{",x", false}, SchemaCase{"x,,x", false},
                      SchemaCase{"x[x]", false},      // a tail after an argument starts with a separator
                      SchemaCase{"x[;]", false}, SchemaCase{"[]", false}, SchemaCase{"x,[;x]", false},
                      SchemaCase{"x[;x", false}, SchemaCase{"x]", false}, SchemaCase{"x[;x]x", false},
                      SchemaCase{"x[;x[;x]]", false}, SchemaCase{"*,x", false},
                      SchemaCase{"x,x,x,x,x", false},  // more arguments than a packet holds
                      SchemaCase{"q", false}, SchemaCase{"x.x", false}),
    [](const auto& info) { return "schema_" + std::to_string(info.index); });

}  // namespace
}  // namespace phonesim::debug
