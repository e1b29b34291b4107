/*
 * Turns a JunitSuite into the text of a JUnit XML report and writes it to a host file. junit_xml
 * first counts failures and errors, writes the same counts on both testsuites and testsuite, then
 * one testcase for each case in order, then the suite's system-out. Every name, message, detail,
 * attachment and output text passes through xml_text before it goes in.
 */
#include "junit.h"

#include <cstdio>

#include "write_file.h"

namespace phonesim::cli {

namespace {

// Text and attribute values: markup escaped, and the bytes XML 1.0 cannot carry at all (control
// characters but tab and line ends) written out as \xNN, so that a hostile name cannot make the
// report unreadable.
std::string xml_text(const std::string& s) {
  std::string out;
  for (const char ch : s) {
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        // A byte such as 0x07 comes out as the four characters \x07; bytes from 0x80 up are copied
        // as they are, so UTF-8 text passes through.
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02X", c);
          out += hex;
        } else {
          out += ch;
        }
    }
  }
  return out;
}

std::string seconds_text(double s) {
  char text[32];
  // A negative duration is written as 0.000; three decimals are always kept.
  std::snprintf(text, sizeof text, "%.3f", s < 0 ? 0.0 : s);
  return text;
}

}  // namespace

std::string junit_xml(const JunitSuite& suite) {
  size_t failures = 0, errors = 0;
  for (const JunitCase& c : suite.cases) {
    // The bools add as 0 or 1.
    failures += c.outcome == JunitCase::Outcome::Failed;
    errors += c.outcome == JunitCase::Outcome::Error;
  }
  const std::string counts = " tests=\"" + std::to_string(suite.cases.size()) + "\" failures=\"" +
                             std::to_string(failures) + "\" errors=\"" + std::to_string(errors) + "\"";
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<testsuites name=\"phonesim\"" + counts + " time=\"" + seconds_text(suite.seconds) + "\">\n";
  out += "  <testsuite name=\"" + xml_text(suite.name) + "\"" + counts + " skipped=\"0\" time=\"" +
         seconds_text(suite.seconds) + "\">\n";
  for (const JunitCase& c : suite.cases) {
    out += "    <testcase name=\"" + xml_text(c.name) + "\" classname=\"" + xml_text(c.classname) + "\" time=\"" +
           seconds_text(c.seconds) + "\"";
    // A passing case with nothing attached closes at once; any other case gets a body.
    if (c.outcome == JunitCase::Outcome::Passed && c.attachments.empty()) {
      out += "/>\n";
      continue;
    }
    out += ">\n";
    if (c.outcome != JunitCase::Outcome::Passed) {
      // Failed becomes a failure of type expectation, Error an error of type fault, both carrying
      // message and detail.
      const char* tag = c.outcome == JunitCase::Outcome::Failed ? "failure" : "error";
      out += std::string("      <") + tag + " message=\"" + xml_text(c.message) + "\" type=\"" +
             (c.outcome == JunitCase::Outcome::Failed ? "expectation" : "fault") + "\">" + xml_text(c.detail) +
             "</" + tag + ">\n";
    }
    if (!c.attachments.empty()) {
      // The form CI services (Jenkins' attachments, GitLab) show as links beside the case.
      out += "      <system-out>";
      // One line each, with the path escaped like any other text.
      for (const std::string& a : c.attachments) out += "[[ATTACHMENT|" + xml_text(a) + "]]\n";
      out += "</system-out>\n";
    }
    out += "    </testcase>\n";
  }
  // The suite's own system-out is always written, even when empty.
  out += "    <system-out>" + xml_text(suite.system_out) + "</system-out>\n";
  out += "  </testsuite>\n</testsuites>\n";
  return out;
}

Status write_junit(const std::string& path, const JunitSuite& suite) { return write_host_file(path, junit_xml(suite)); }

}  // namespace phonesim::cli
