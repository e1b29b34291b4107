#include "cobertura.h"

#include <cstdio>
#include <map>
#include <string>
#include <string_view>

namespace phonesim {

namespace {

// The text as XML character data or an attribute value. Bytes that XML 1.0 cannot carry
// (control characters, malformed UTF-8) become '?': a path from a hostile image must not make
// the report unreadable.
std::string xml_text(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        case '\t': out += "&#9;"; break;
        default: out += c < 0x20 || c == 0x7f ? '?' : char(c);
      }
      ++i;
      continue;
    }
    // A whole UTF-8 sequence passes; anything else is one '?' per byte.
    const size_t len = c >= 0xf0 && c <= 0xf4 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 && c < 0xe0 ? 2 : 0;
    bool whole = len && i + len <= s.size();
    for (size_t k = 1; whole && k < len; ++k) whole = (static_cast<unsigned char>(s[i + k]) & 0xc0) == 0x80;
    if (whole && len == 3) {
      const auto c1 = static_cast<unsigned char>(s[i + 1]);
      whole = !(c == 0xe0 && c1 < 0xa0) && !(c == 0xed && c1 >= 0xa0);  // overlong, surrogate
    }
    if (whole && len == 4) {
      const auto c1 = static_cast<unsigned char>(s[i + 1]);
      whole = !(c == 0xf0 && c1 < 0x90) && !(c == 0xf4 && c1 >= 0x90);  // overlong, past U+10FFFF
    }
    if (whole) {
      out.append(s.substr(i, len));
      i += len;
    } else {
      out += '?';
      ++i;
    }
  }
  return out;
}

std::string rate(size_t hit, size_t lines) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", lines ? double(hit) / double(lines) : 0.0);
  return text;
}

// The folder part of a path, up to and including its last '/' ("" for none).
std::string_view folder_of(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash + 1);
}

}  // namespace

Coverage::Totals write_cobertura(std::ostream& out, const Coverage::LineCounts& files, int64_t timestamp) {
  // Every file's path relative to the folder all of them share, which is the report's source
  // folder: a CI service finds the files under its checkout by these relative names.
  std::string root;
  bool first = true;
  for (const auto& entry : files) {
    const std::string_view folder = folder_of(entry.first);
    if (first) {
      root = folder;
      first = false;
      continue;
    }
    size_t n = 0;
    while (n < root.size() && n < folder.size() && root[n] == folder[n]) ++n;
    root.resize(folder_of(std::string_view(root).substr(0, n)).size());
  }

  struct Class {
    std::string name, filename;
    const std::map<unsigned, uint64_t>* lines;
    size_t hit = 0;
  };
  struct Package {
    std::vector<Class> classes;
    size_t lines = 0, hit = 0;
  };
  std::map<std::string, Package> packages;  // by folder relative to the root, '.' between parts
  Coverage::Totals total;
  for (const auto& [path, lines] : files) {
    const std::string relative = path.substr(root.size());
    std::string package(folder_of(relative));
    if (!package.empty()) package.pop_back();
    for (char& c : package)
      if (c == '/') c = '.';
    Class cls{relative.substr(folder_of(relative).size()), relative, &lines};
    for (const auto& [line, count] : lines) cls.hit += count > 0;
    Package& p = packages[package];
    p.lines += lines.size();
    p.hit += cls.hit;
    p.classes.push_back(std::move(cls));
    total.lines += lines.size();
    total.hit += p.classes.back().hit;
  }

  // No DOCTYPE: its usual system id is a web address that a validating reader would fetch.
  // The source folder as readers write it: without its last '/', unless it is the root.
  const std::string source = root.empty() ? "." : root.size() > 1 ? root.substr(0, root.size() - 1) : root;
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<coverage line-rate=\"" << rate(total.hit, total.lines) << "\" branch-rate=\"0\" lines-covered=\""
      << total.hit << "\" lines-valid=\"" << total.lines
      << "\" branches-covered=\"0\" branches-valid=\"0\" complexity=\"0\" version=\"phonesim\" timestamp=\""
      << timestamp << "\">\n"
      << "  <sources>\n    <source>" << xml_text(source) << "</source>\n  </sources>\n"
      << "  <packages>\n";
  for (const auto& [name, p] : packages) {
    out << "    <package name=\"" << xml_text(name) << "\" line-rate=\"" << rate(p.hit, p.lines)
        << "\" branch-rate=\"0\" complexity=\"0\">\n      <classes>\n";
    for (const Class& c : p.classes) {
      out << "        <class name=\"" << xml_text(c.name) << "\" filename=\"" << xml_text(c.filename)
          << "\" line-rate=\"" << rate(c.hit, c.lines->size())
          << "\" branch-rate=\"0\" complexity=\"0\">\n          <methods/>\n          <lines>\n";
      for (const auto& [line, count] : *c.lines)
        out << "            <line number=\"" << line << "\" hits=\"" << count << "\" branch=\"false\"/>\n";
      out << "          </lines>\n        </class>\n";
    }
    out << "      </classes>\n    </package>\n";
  }
  out << "  </packages>\n</coverage>\n";
  return total;
}

}  // namespace phonesim
