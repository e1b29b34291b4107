// A Cobertura report as real readers see it: python3's XML parser gives its outline
// (cobertura_outline.py), xmllint checks it against the format's document type. Each answers
// nullopt when its program is not installed.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace cobertura_check {

inline std::optional<std::string> command_output(const std::string& command) {
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) return std::nullopt;
  std::string out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  const int status = ::pclose(p);
  if (status != 0) out += "\n(exit status " + std::to_string(status) + ")";
  return out;
}

inline bool installed(const char* program) {
  return std::system((std::string("command -v ") + program + " > /dev/null 2>&1").c_str()) == 0;
}

// The outline that cobertura_outline.py prints.
inline std::optional<std::string> outline(const std::string& xml) {
  static const bool python = installed("python3");
  if (!python) return std::nullopt;
  return command_output("python3 '" PHONESIM_TEST_SUPPORT "/cobertura_outline.py' '" + xml + "'");
}

// "" when the report is valid against the document type, else xmllint's complaint.
inline std::optional<std::string> dtd_errors(const std::string& xml) {
  static const bool xmllint = installed("xmllint");
  if (!xmllint) return std::nullopt;
  return command_output("xmllint --noout --nonet --dtdvalid '" PHONESIM_TEST_SUPPORT "/cobertura-04.dtd' '" +
                        xml + "'");
}

}  // namespace cobertura_check
