/*
 * Maps phone paths of the form "N:\name\name" onto host files under the folder given for drive N.
 * parse_drive_option reads the command line form, and Drives::create makes each folder canonical
 * and rejects repeated or out-of-range numbers. resolve checks the path's shape, splits it at
 * backslashes and refuses bad names, then walks folder by folder. At each step it asks the shared
 * FolderIndex for a name that matches exactly or after case folding. Windows-1251 bytes from the
 * phone and UTF-8 host names are both turned into folded Unicode for that comparison. Links are
 * followed only to places still inside the drive's folder, and the finished host path is checked
 * once more against that folder.
 */
#include "drives.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "utf8.h"
#include "wide_text.h"

namespace phonesim {

namespace fs = std::filesystem;

namespace {

// Folds the letters the phone treats alike: Latin and Cyrillic capitals to small letters.
char32_t fold(char32_t c) {
  // Latin capitals move up 0x20 to the small letters.
  if (c >= U'A' && c <= U'Z') return c + 0x20;
  // Cyrillic 0x0410 to 0x042F fold to 0x0430 to 0x044F.
  if (c >= 0x0410 && c <= 0x042F) return c + 0x20;
  // 0x0400 to 0x040F fold to 0x0450 to 0x045F; for example, 0x0401 becomes 0x0451.
  if (c >= 0x0400 && c <= 0x040F) return c + 0x50;
  if (c == 0x0490) return 0x0491;
  return c;
}

// Host names are UTF-8; a name that is not valid UTF-8 cannot be reached from the phone.
std::optional<std::u32string> decode_utf8(const std::string& s) {
  // One invalid sequence anywhere rejects the whole name, not just the bad character.
  std::u32string out;
  char32_t c;
  for (size_t i = 0; i < s.size();) {
    if (!utf8::next(s, i, c)) return std::nullopt;
    out.push_back(c);
  }
  return out;
}

// One code point per byte, so folded phone and host names can be compared character by character.
std::u32string phone_name_folded(const std::string& name) {
  std::u32string out;
  for (unsigned char c : name) out.push_back(fold(cp1251_to_unicode(c)));
  return out;
}

// The exact host form of a phone name, tried before any case-insensitive match and used as the new
// name when creating a file.
std::string phone_name_utf8(const std::string& name) {
  std::u16string units;
  for (unsigned char c : name) units.push_back(cp1251_to_unicode(c));
  return utf16_to_utf8(units);
}

bool allowed_in_name(unsigned char c) {
  // Control characters, the separators of either system, and what a FAT name cannot hold.
  return c >= 0x20 && !std::strchr("/:*?\"<>|", c);
}

// Compares whole path components, not text. "/data/drive10/x" is therefore not inside
// "/data/drive1", although one string starts with the other.
bool inside(const fs::path& p, const fs::path& root) {
  auto r = root.begin();
  auto q = p.begin();
  for (; r != root.end(); ++r, ++q)
    if (q == p.end() || *q != *r) return false;
  return true;
}

}  // namespace

// Only one digit may come before '='. "4=photos:ro" gives drive 4, folder "photos" and read-only.
// "12=x" is refused because '=' is at index 2.
Result<DriveOption> parse_drive_option(const std::string& text) {
  const size_t eq = text.find('=');
  if (eq != 1 || text[0] < '0' || text[0] > '9')
    return Error{"'" + text + "' is not a drive: give N=FOLDER or N=FOLDER:ro with a drive digit N"};
  DriveOption d;
  d.number = unsigned(text[0] - '0');
  d.folder = text.substr(2);
  if (d.folder.size() >= 3 && d.folder.compare(d.folder.size() - 3, 3, ":ro") == 0) {
    d.read_only = true;
    d.folder.resize(d.folder.size() - 3);
  }
  // "4=" and "4=:ro" both end here with no folder.
  if (d.folder.empty()) return Error{"'" + text + "' names no folder"};
  return d;
}

// A host name as the phone reads it, case folded; nothing for a name that is no UTF-8.
static std::optional<std::u32string> host_name_key(const std::string& host) {
  // Used as the FolderIndex's key function for host names. A name that is not UTF-8 gets no key
  // and so can never match a phone name.
  std::optional<std::u32string> h = decode_utf8(host);
  if (h) std::transform(h->begin(), h->end(), h->begin(), fold);
  return h;
}

// Every drive's folder is made canonical here, so the prefix tests in resolve compare real
// locations and not relative or linked spellings.
Result<Drives> Drives::create(const std::vector<DriveOption>& drives) {
  Drives out;
  out.index_ = std::make_shared<FolderIndex>(&host_name_key);
  for (const DriveOption& d : drives) {
    if (d.number > 9) return Error{"drive " + std::to_string(d.number) + ": drives are numbered 0 to 9"};
    // Looks among the drives already accepted, so the second occurrence of a number is the one
    // reported.
    if (out.drive(d.number)) return Error{"drive " + std::to_string(d.number) + " is given twice"};
    std::error_code ec;
    fs::path root = fs::canonical(d.folder, ec);
    if (ec || !fs::is_directory(root, ec))
      return Error{"drive " + std::to_string(d.number) + ": " + d.folder + " is not a folder"};
    DriveOption c = d;
    c.folder = root.string();
    out.drives_.push_back(c);
  }
  return out;
}

const DriveOption* Drives::drive(unsigned number) const {
  for (const DriveOption& d : drives_)
    if (d.number == number) return &d;
  return nullptr;
}

// A problem left at its default reports NotFound, as for a missing name or a file used as a
// folder. Only the refuse() paths report Refused.
Drives::Outcome Drives::resolve(const std::string& phone_path, bool may_be_new) const {
  Outcome out;
  auto refuse = [&](std::string why) {
    out.problem = PathProblem::Refused;
    out.why = std::move(why);
    return out;
  };
  if (phone_path.size() > kMaxPathBytes) return refuse("longer than " + std::to_string(kMaxPathBytes) + " bytes");
  if (phone_path.size() < 3 || phone_path[0] < '0' || phone_path[0] > '9' || phone_path[1] != ':' ||
      phone_path[2] != '\\')
    return refuse("not a phone path (a drive digit, then \":\\\")");
  const DriveOption* d = drive(unsigned(phone_path[0] - '0'));
  // A well-formed path to a drive this run lacks is NoDrive, not Refused, so the applet can tell
  // the two apart.
  if (!d) {
    out.problem = PathProblem::NoDrive;
    out.why = std::string("there is no drive ") + phone_path[0] + " in this run";
    return out;
  }

  std::vector<std::string> names;
  const std::string rest = phone_path.substr(3);
  for (size_t start = 0; start < rest.size();) {
    size_t end = rest.find('\\', start);
    if (end == std::string::npos) end = rest.size();
    names.push_back(rest.substr(start, end - start));
    start = end + 1;
    // A separator as the last byte is refused. For example, "4:\docs\" gives rest "docs\", where
    // end 4 plus 1 equals its size 5.
    if (end + 1 == rest.size()) return refuse("ends in a backslash");
  }
  for (const std::string& n : names) {
    // Comes from doubled backslashes, as in "4:\a\\b".
    if (n.empty()) return refuse("has an empty name between backslashes");
    if (n == "." || n == "..") return refuse("has a \"" + n + "\" name");
    if (!std::all_of(n.begin(), n.end(), [](char c) { return allowed_in_name(uint8_t(c)); }))
      return refuse("has a character that no file name holds");
  }

  const fs::path root = d->folder;
  fs::path cur = root;
  bool exists = true;
  // Each pass checks that the place reached so far is a folder, so a file named in the middle of a
  // path ends with NotFound. The last name is not required to be a file; callers check that.
  for (size_t i = 0; i < names.size(); ++i) {
    const bool last = i + 1 == names.size();
    std::error_code ec;
    if (!fs::is_directory(cur, ec)) {
      out.why = cur.filename().string() + " is not a folder";
      return out;
    }
    // An exact match wins; otherwise the first case-insensitive match in name order, so that
    // a folder holding both "A.txt" and "a.txt" always gives the same answer.
    const std::string wanted = phone_name_utf8(names[i]);
    const std::u32string folded = phone_name_folded(names[i]);
    std::optional<std::string> found = index_->find(cur, wanted, folded, ec);
    if (!found) {
      // Only the last name may be missing, and only when creating. Its folder then exists, because
      // the check at the top of this pass passed.
      if (!(last && may_be_new)) {
        out.why = "\"" + wanted + "\" does not exist";
        return out;
      }
      cur /= wanted;
      exists = false;
      break;
    }
    cur /= *found;
    // A link is followed only to a place inside the drive's folder.
    if (fs::is_symlink(fs::symlink_status(cur, ec))) {
      fs::path target = fs::canonical(cur, ec);
      if (ec) {
        // When creating, a dangling link is refused rather than treated as a new name, so nothing
        // is made at the place it points to.
        if (last && may_be_new) return refuse("\"" + wanted + "\" is a link that leads nowhere");
        out.why = "\"" + wanted + "\" is a broken link";
        return out;
      }
      if (!inside(target, root)) return refuse("\"" + wanted + "\" is a link that leads out of the drive");
      // The canonical target replaces the link, so the path handed back holds no links.
      cur = target;
    }
  }
  ResolvedPath r;
  r.drive = d->number;
  r.read_only = d->read_only;
  r.host = cur;
  r.exists = exists;
  r.is_root = names.empty();
  // A last check on the finished path, covering the new-name case too, which appended a name
  // without resolving it.
  if (!inside(r.host, root)) return refuse("leads out of the drive");
  out.path = r;
  return out;
}

}  // namespace phonesim
