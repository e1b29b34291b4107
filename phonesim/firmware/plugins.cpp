/*
 * Loads plugins from shared libraries and turns the services they declare into simulator services.
 * PluginSet::load opens the library, checks its API version and calls its install entry with a
 * PhonesimHost table; only during install may the plugin register services and a resource
 * reporter, which register_service checks and stores. Load then rejects numbers or names already
 * used. register_services, called after loading, adds one entry per service whose routine decodes
 * guest arguments by their declared kinds and passes the plugin a PhonesimCall through which the
 * host routines reach the running ServiceCall. A PluginArea reports resources and status.
 */
#include "plugins.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>

#include "files.h"
#include "hex_text.h"
#include "phonesim/plugin.h"
#include "service_decl.h"
#include "service_numbers.h"
#include "timeline.h"

namespace phonesim {
// One service as kept after register_service has checked it. args holds the plugin's declarations
// with default text sizes already filled in, and labels[i] is the label of args[i], "argument N"
// when none was given.
struct PluginService {
  uint32_t number = 0;
  std::string name;
  bool returns = true;
  std::vector<PhonesimArg> args;
  std::vector<std::string> labels;  // what args' labels point at
  PhonesimServiceFn call = nullptr;
  void* context = nullptr;
};
class PluginSet;
}  // namespace phonesim

// Owns the opened library: the destructor closes the handle, so a plugin dropped by a failed load
// takes its library with it. The routine pointers in services come from that library.
struct PhonesimPlugin {
  std::string path;
  std::string label;  // "plugin NAME", as faults and listings name it
  void* handle = nullptr;
  phonesim::PluginSet* set = nullptr;
  // True only during the install call; the registration host routines refuse everything outside
  // it.
  bool installing = false;
  // Only the first refusal is kept, and load turns a non-empty one into an error even when install
  // returned 0.
  std::string refusal;  // why a registration was refused
  PhonesimHost host{};
  std::vector<phonesim::PluginService> services;
  PhonesimResourcesFn report = nullptr;
  void* report_context = nullptr;
  ~PhonesimPlugin() {
    if (handle) dlclose(handle);
  }
};

// Passed to a plugin routine as its call handle. It refers to a ServiceCall and service of the
// running call, so it is valid only during that routine.
struct PhonesimCall {
  phonesim::ServiceCall& c;
  const PhonesimPlugin& plugin;
  const phonesim::PluginService& service;
};

// Sink for add_resource during one report: it appends to the caller's list and interns kinds in
// the set.
struct PhonesimResources {
  std::vector<phonesim::Resource>& out;
  phonesim::PluginSet& set;
};

namespace phonesim {

namespace plugin_host {

// Matches the PhonesimValue slots in DecodedArgs; register_service refuses more arguments.
constexpr uint32_t kMaxArgs = 8;
// Capacity used for a text argument declared with size 0.
constexpr uint32_t kDefaultTextBytes = 255;
// Failure word of the file routines; as int32_t it reads as -1.
constexpr uint32_t kFailed = 0xFFFFFFFF;

// A null or empty string gives the fallback.
std::string text_or(const char* s, const char* fallback) { return s && *s ? s : fallback; }

FwArgKind kind_of(PhonesimArgKind k) {
  switch (k) {
    case PHONESIM_ARG_WORD: return FwArgKind::U32;
    case PHONESIM_ARG_SIGNED: return FwArgKind::I32;
    case PHONESIM_ARG_RECORD: return FwArgKind::Ptr;
    case PHONESIM_ARG_RECORD_OUT: return FwArgKind::Out;
    case PHONESIM_ARG_TEXT: return FwArgKind::CText;
    case PHONESIM_ARG_WIDE: return FwArgKind::WideStr;
    case PHONESIM_ARG_ROUTINE: return FwArgKind::Routine;
  }
  // A kind outside the enumerators falls through to U32.
  return FwArgKind::U32;
}

// 1 to 64 letters, digits and '_', not starting with a digit: "get_2" passes, while "2get" and
// "get-2" do not.
bool valid_name(const std::string& n) {
  return !n.empty() && n.size() <= 64 && !std::isdigit(uint8_t(n[0])) &&
         std::all_of(n.begin(), n.end(), [](char ch) { return std::isalnum(uint8_t(ch)) || ch == '_'; });
}

// --- install-time host calls ---

int register_service(PhonesimPlugin* p, const PhonesimService* s) {
  // Keeps only the first reason and returns -1 to the plugin, which may go on registering; load
  // reports the kept reason after install returns.
  auto refuse = [&](std::string why) {
    if (p->refusal.empty()) p->refusal = std::move(why);
    return -1;
  };
  if (!p->installing) return refuse("a service registered after its install returned");
  if (!s) return refuse("a null service registered");
  const std::string name = s->name ? s->name : "";
  const std::string what = "service " + hex_short(s->number) + (name.empty() ? "" : " (" + name + ")");
  if (!valid_name(name)) return refuse(what + " has no valid name (letters, digits and '_', at most 64)");
  // Zero and numbers from svc::kValueForm up are refused.
  if (s->number == 0 || s->number >= svc::kValueForm)
    return refuse(what + ": the number must lie between 0x1 and 0x7FFF (the value form is not served)");
  if (!s->call) return refuse(what + " has no routine");
  if (s->argc > kMaxArgs || (s->argc && !s->args)) return refuse(what + ": at most 8 arguments, given as an array");
  // The firmware's own entries, whichever form: a plugin adds services, it never replaces one.
  for (const RuntimeService& r : kRuntimeServices)
    if (svc::entry_of(r.number) == s->number || r.name == name)
      return refuse(what + " clashes with the firmware's " + std::string(r.name) + " (" + hex_short(r.number) + ")");
  // The shortcut range is checked separately from the runtime table.
  if (s->number >= svc::kShortcutBase && s->number < svc::kShortcutBase + svc::kShortcutCount)
    return refuse(what + " clashes with the firmware's shortcut routines (" + hex_short(svc::kShortcutBase) + "-" +
                  hex_short(svc::kShortcutBase + svc::kShortcutCount - 1) + ")");
  PluginService ps;
  ps.number = s->number;
  ps.name = name;
  ps.returns = s->returns != 0;
  ps.call = s->call;
  ps.context = s->context;
  // Each argument is validated and copied. A refused argument leaves the service unregistered,
  // since ps is stored only after the loop.
  for (uint32_t i = 0; i < s->argc; ++i) {
    PhonesimArg a = s->args[i];
    if (a.kind < PHONESIM_ARG_WORD || a.kind > PHONESIM_ARG_ROUTINE)
      return refuse(what + ": argument " + std::to_string(i + 1) + " has an unknown kind " + std::to_string(int(a.kind)));
    if ((a.kind == PHONESIM_ARG_RECORD || a.kind == PHONESIM_ARG_RECORD_OUT) && (a.size == 0 || a.size > 65536))
      return refuse(what + ": argument " + std::to_string(i + 1) + " is a record of 1 to 65536 bytes");
    // A text size of 0 becomes the default before the upper limit is checked.
    if (a.kind == PHONESIM_ARG_TEXT && a.size == 0) a.size = kDefaultTextBytes;
    if (a.kind == PHONESIM_ARG_TEXT && a.size > 65536)
      return refuse(what + ": argument " + std::to_string(i + 1) + " is a text of at most 65536 bytes");
    // The label is copied into a std::string, so it outlives the plugin's pointer.
    ps.labels.push_back(text_or(a.label, ("argument " + std::to_string(i + 1)).c_str()));
    ps.args.push_back(a);
  }
  p->services.push_back(std::move(ps));
  return 0;
}

// A null reporter is accepted, and PluginArea skips plugins that have none. A second call replaces
// the first.
int register_resources(PhonesimPlugin* p, PhonesimResourcesFn report, void* context) {
  if (!p->installing) {
    if (p->refusal.empty()) p->refusal = "resources registered after its install returned";
    return -1;
  }
  p->report = report;
  p->report_context = context;
  return 0;
}

void add_resource(PhonesimResources* out, const char* one, const char* many, uint32_t id, const char* description,
                  int leftover) {
  if (!out) return;
  // Kinds are interned in the PluginSet by their two names and the leftover flag, so repeated
  // reports share one ResourceKind. A null out pointer is ignored.
  const ResourceKind& k = out->set.kind(text_or(one, "plugin item"), text_or(many, "plugin items"), leftover != 0);
  out->out.push_back({.kind = &k, .id = id, .name = {}, .description = text_or(description, "")});
}

// --- host calls during a service call ---

int read_guest(PhonesimCall* call, uint32_t address, void* out, uint32_t size, const char* what) {
  // 0 when the whole range was read, -1 otherwise. what names the range in the call's messages and
  // defaults to "the plugin's read".
  return call->c.read(address, out, size, text_or(what, "the plugin's read").c_str()) ? 0 : -1;
}

int write_guest(PhonesimCall* call, uint32_t address, const void* data, uint32_t size, const char* what) {
  const std::string w = text_or(what, "the plugin's write");
  // The range is checked for writing before any byte is written.
  if (!call->c.check_range(address, size, true, w.c_str())) return -1;
  return call->c.write(address, data, size, w.c_str()) ? 0 : -1;
}

// Copies a terminated guest text into the plugin's buffer and returns its length. capacity counts
// the terminator: with capacity 16 a 15-byte text fits, and a 16-byte one fails the call as longer
// than 15 bytes.
int32_t read_text(PhonesimCall* call, uint32_t address, char* out, uint32_t capacity, const char* what) {
  const std::string w = text_or(what, "the plugin's text");
  if (!out || capacity == 0) {
    call->c.fail(FaultKind::Service, "the plugin read " + w + " into no buffer");
    return -1;
  }
  // Reads at most capacity bytes; a result that long has no room for the terminator and is
  // rejected below.
  std::optional<std::string> t = call->c.read_text(address, capacity, w.c_str());
  if (!t) return -1;
  if (t->size() >= capacity) {
    call->c.fail(FaultKind::Service, w + " at " + hex(address) + " is longer than " + std::to_string(capacity - 1) + " bytes");
    return -1;
  }
  std::memcpy(out, t->data(), t->size());
  out[t->size()] = 0;
  return int32_t(t->size());
}

void fault(PhonesimCall* call, const char* what) { call->c.fail(FaultKind::Service, text_or(what, "refused by the plugin")); }

uint64_t ticks(PhonesimCall* call) { return call->c.clock().ticks(); }

// The 16-byte record must be writable. A delay of 0 is raised to 1 tick, so the timer falls due
// after the current tick.
int start_timer(PhonesimCall* call, uint32_t record, uint32_t delay, uint32_t callback) {
  if (!call->c.check_range(record, 16, true, "the timer record")) return -1;
  call->c.timers().start(record, call->c.clock().ticks() + std::max<uint32_t>(delay, 1), callback);
  return 0;
}

// The block is owned by the calling image and named after it and the service. A call with no image
// (negative id) is named "firmware caller".
uint32_t alloc(PhonesimCall* call, uint32_t bytes) {
  const int image = call->c.caller_image();
  const std::string owner = image >= 0 ? call->c.caller_name() : "firmware caller";
  return call->c.heap().alloc(bytes, owner + " (" + call->service.name + ")", image, BlockKind::Data, call->c.site());
}

void note(PhonesimCall* call, const char* text) { call->c.note = text_or(text, ""); }

void warn(PhonesimCall* call, const char* text) {
  call->c.warn(call->service.name + " (" + call->plugin.label + "): " + text_or(text, ""));
}

void timeline_event(PhonesimCall* call, uint32_t value, const char* text) {
  call->c.timeline().record(call->c.clock().ticks(), TimelineKind::Plugin, value,
                            call->service.name + ": " + text_or(text, ""), caller_name(call->c));
}

// Runs a file-area operation with an error word on the host's side.
template <class F>
int32_t with_files(PhonesimCall* call, uint32_t* error, F body) {
  // Returns the body's word as int32_t, so kFailed reads as -1. Without a FileSystem area the body
  // is skipped and the error is kFileNoDrive; the error word is written only when the plugin
  // passed a pointer for it.
  uint32_t code = kFileOk;
  FileSystem* fs = call->c.area<FileSystem>();
  uint32_t r = kFailed;
  if (fs)
    r = body(*fs, code);
  else
    code = kFileNoDrive;
  if (error) *error = code;
  return int32_t(r);
}

// A null path fails the service call instead of reaching the file system.
bool has_path(PhonesimCall* call, const char* path, const char* what) {
  if (path) return true;
  call->c.fail(FaultKind::Service, std::string("the plugin passed no ") + what);
  return false;
}

int32_t file_open(PhonesimCall* call, const char* path, uint32_t flags, uint32_t* error) {
  if (!has_path(call, path, "path")) return -1;
  return with_files(call, error, [&](FileSystem& fs, uint32_t& e) { return fs.open(call->c, path, flags, e); });
}
int32_t file_read(PhonesimCall* call, int32_t handle, uint32_t buffer, uint32_t bytes, uint32_t* error) {
  return with_files(call, error, [&](FileSystem& fs, uint32_t& e) { return fs.read(call->c, uint32_t(handle), buffer, bytes, e); });
}
int32_t file_write(PhonesimCall* call, int32_t handle, uint32_t buffer, uint32_t bytes, uint32_t* error) {
  return with_files(call, error, [&](FileSystem& fs, uint32_t& e) { return fs.write(call->c, uint32_t(handle), buffer, bytes, e); });
}
int32_t file_close(PhonesimCall* call, int32_t handle, uint32_t* error) {
  return with_files(call, error, [&](FileSystem& fs, uint32_t& e) { return fs.close(call->c, uint32_t(handle), e); });
}
int32_t file_unlink(PhonesimCall* call, const char* path, uint32_t* error) {
  if (!has_path(call, path, "path")) return -1;
  return with_files(call, error, [&](FileSystem& fs, uint32_t& e) { return fs.unlink(call->c, path, e); });
}
int32_t file_rename(PhonesimCall* call, const char* from, const char* to, uint32_t* error) {
  if (!has_path(call, from, "path to rename") || !has_path(call, to, "new path")) return -1;
  return with_files(call, error, [&](FileSystem& fs, uint32_t& e) { return fs.rename(call->c, from, to, e); });
}
// The name is copied with its terminator, so capacity must exceed its length. A name that does not
// fit gives kFileBadPath and kFailed with a note added, and the buffer stays unwritten.
int32_t folder_entry(PhonesimCall* call, const char* folder, uint32_t index, char* out, uint32_t capacity,
                     uint32_t* error) {
  if (!has_path(call, folder, "folder")) return -1;
  if (!out || capacity == 0) {
    call->c.fail(FaultKind::Service, "the plugin asked for a folder entry into no buffer");
    return -1;
  }
  return with_files(call, error, [&](FileSystem& fs, uint32_t& e) {
    std::string name;
    const uint32_t r = fs.folder_entry(call->c, folder, index, name, e);
    if (r == kFailed) return r;
    if (name.size() >= capacity) {
      e = kFileBadPath;
      call->c.note += " (longer than the buffer)";
      return kFailed;
    }
    std::memcpy(out, name.c_str(), name.size() + 1);
    return r;
  });
}

// The arguments of one call, read and checked by the kinds the plugin declared.
struct DecodedArgs {
  // records and wides own the bytes that values[i].bytes points at, so the struct must live until
  // the plugin routine returns.
  std::array<PhonesimValue, kMaxArgs> values{};
  std::array<std::vector<uint8_t>, kMaxArgs> records;
  std::array<std::u16string, kMaxArgs> wides;
};

// Arguments are read in order, and decoding stops at the first failure. The word is checked
// through failed() before use, since c.arg itself may fail.
bool decode(ServiceCall& c, const PluginService& s, DecodedArgs& d) {
  for (unsigned i = 0; i < s.args.size(); ++i) {
    const uint32_t raw = c.arg(i);
    if (c.failed()) return false;
    const PhonesimArg& a = s.args[i];
    const char* label = s.labels[i].c_str();
    PhonesimValue& v = d.values[i];
    v.word = raw;
    switch (a.kind) {
      case PHONESIM_ARG_WORD:
      case PHONESIM_ARG_SIGNED: break;
      // A routine is passed as a plain word; tracing shows where it points.
      case PHONESIM_ARG_ROUTINE:
        if (c.tracing()) {
          const std::string place = c.describe_address(raw);
          c.show(i, place.data(), place.size());
        }
        break;
      // The record is copied in before the call, so the plugin sees the guest's bytes as they were
      // at entry.
      case PHONESIM_ARG_RECORD:
        d.records[i].resize(a.size);
        if (!c.read(raw, d.records[i].data(), a.size, label)) return false;
        v.bytes = d.records[i].data();
        v.size = a.size;
        break;
      // An output record is only checked for writing. No bytes are copied, bytes stays null, and
      // the address is in word.
      case PHONESIM_ARG_RECORD_OUT:
        if (!c.check_range(raw, a.size, true, label)) return false;
        v.size = a.size;
        break;
      case PHONESIM_ARG_TEXT: {
        // The string lives in the call's scratch texts, picked by argument index.
        std::string& t = c.scratch().texts[i % c.scratch().texts.size()];
        // Reads up to size+1 bytes, so a text of exactly the declared size plus its terminator
        // passes. With size 255, 255 characters are accepted and 256 fail as unterminated.
        if (!c.read_text_into(t, raw, size_t(a.size) + 1, label)) return false;
        if (t.size() > a.size) {
          c.fail(FaultKind::Service, std::string(label) + " at " + hex(raw) + " is not terminated within " +
                                         std::to_string(a.size) + " bytes");
          return false;
        }
        if (c.tracing()) c.show(i, t.data(), std::min(t.size(), kShownUnits), t.size() > kShownUnits);
        v.bytes = t.c_str();
        v.size = uint32_t(t.size());
        break;
      }
      case PHONESIM_ARG_WIDE: {
        std::optional<std::u16string> t = c.read_wide(raw, label);
        if (!t) return false;
        d.wides[i] = std::move(*t);
        if (c.tracing())
          c.show(i, d.wides[i].data(), 2 * std::min(d.wides[i].size(), kShownUnits), d.wides[i].size() > kShownUnits);
        v.bytes = d.wides[i].data();
        v.size = uint32_t(d.wides[i].size());
        break;
      }
    }
  }
  return true;
}

// Tells what the plugins hold, and which services they answer, as the firmware's areas do.
class PluginArea : public FirmwareArea {
 public:
  PluginArea(PluginSet& set, std::vector<const PhonesimPlugin*> plugins) : set_(set), plugins_(std::move(plugins)) {}
  // Each plugin with a reporter gets a fresh sink over the same output list.
  void resources(const Simulator&, std::vector<Resource>& out) const override {
    for (const PhonesimPlugin* p : plugins_)
      if (p->report) {
        PhonesimResources sink{out, set_};
        p->report(&sink, p->report_context);
      }
  }
  void status(std::string& out) const override {
    for (const PhonesimPlugin* p : plugins_) {
      out += p->label + ":";
      for (const PluginService& s : p->services) out += " " + s.name + " " + hex_short(s.number);
      out += "\n";
    }
  }

 private:
  PluginSet& set_;
  std::vector<const PhonesimPlugin*> plugins_;
};

}  // namespace plugin_host

PluginSet::PluginSet() = default;
PluginSet::~PluginSet() = default;

// Returns an existing kind with the same names and leftover flag, so each distinct triple gets one
// kind. A new kind refers to copies kept in names_, not to the caller's strings.
const ResourceKind& PluginSet::kind(const std::string& one, const std::string& many, bool leftover) {
  for (const ResourceKind& k : kinds_)
    if (k.one == one && k.many == many && k.leftover == leftover) return k;
  const std::string& o = names_.emplace_back(one);
  const std::string& m = names_.emplace_back(many);
  return kinds_.emplace_back(ResourceKind{o, m, leftover, 80});
}

Status PluginSet::load(const std::string& given) {
  using namespace plugin_host;
  // "LIB.so,ARG,ARG": the arguments as written, empty ones included.
  std::vector<std::string> parts;
  // "lib.so,a,,b" gives the parts lib.so, a, an empty string and b; the plugin then gets argc 3
  // with the empty argument kept.
  for (size_t start = 0;;) {
    const size_t comma = given.find(',', start);
    parts.push_back(given.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  const std::string path = parts.front();
  if (path.empty()) return Error{"--plugin needs a library file (LIB.so[,ARG...])"};
  auto p = std::make_unique<PhonesimPlugin>();
  p->path = path;
  p->label = "plugin " + std::filesystem::path(path).stem().string();
  p->set = this;
  // A name without a slash would be looked up on the library path: a plugin is a file.
  const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  // Clears any earlier error, so the dlerror after a failed dlopen reports this one.
  dlerror();
  // RTLD_NOW resolves every symbol at load, so a missing one fails here rather than during a
  // service call. RTLD_LOCAL keeps this plugin's symbols out of later libraries' lookups.
  p->handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!p->handle) return Error{"the plugin " + path + " does not load: " + text_or(dlerror(), "unknown error")};
  const auto* version = static_cast<const uint32_t*>(dlsym(p->handle, "phonesim_plugin_version"));
  if (!version)
    return Error{"the plugin " + path + " does not say which plugin API it was built for (no phonesim_plugin_version;"
                 " define it as PHONESIM_PLUGIN_VERSION from phonesim/plugin.h)"};
  if (*version != PHONESIM_PLUGIN_VERSION)
    return Error{"the plugin " + path + " was built for plugin API version " + std::to_string(*version) +
                 "; this phonesim has version " + std::to_string(PHONESIM_PLUGIN_VERSION) + ": rebuild it against this kit"};
  using Install = int (*)(const PhonesimHost*, int, const char**);
  auto install = reinterpret_cast<Install>(dlsym(p->handle, "phonesim_plugin_install"));
  if (!install) return Error{"the plugin " + path + " has no entry point phonesim_plugin_install"};

  // The host table lives in the plugin object, whose address the unique_ptr keeps fixed. h.plugin
  // is what the registration routines receive as their plugin.
  PhonesimHost& h = p->host;
  h.version = PHONESIM_PLUGIN_VERSION;
  h.plugin = p.get();
  h.register_service = register_service;
  h.register_resources = register_resources;
  h.add_resource = add_resource;
  h.read = read_guest;
  h.write = write_guest;
  h.read_text = read_text;
  h.fault = fault;
  h.ticks = ticks;
  h.start_timer = start_timer;
  h.alloc = alloc;
  h.note = note;
  h.warn = warn;
  h.timeline_event = timeline_event;
  h.file_open = file_open;
  h.file_read = file_read;
  h.file_write = file_write;
  h.file_close = file_close;
  h.file_unlink = file_unlink;
  h.file_rename = file_rename;
  h.folder_entry = folder_entry;

  std::vector<const char*> argv;
  for (size_t i = 1; i < parts.size(); ++i) argv.push_back(parts[i].c_str());
  // argv ends in a null pointer after the argc arguments.
  argv.push_back(nullptr);
  // Registration is open from here until the reset after install. If install throws, load returns,
  // p is destroyed and the library is closed.
  p->installing = true;
  int rc = 0;
  try {
    rc = install(&p->host, int(parts.size() - 1), argv.data());
  } catch (const std::exception& e) {
    return Error{"the plugin " + path + " threw from its install: " + e.what()};
  } catch (...) {
    return Error{"the plugin " + path + " threw from its install"};
  }
  p->installing = false;
  if (!p->refusal.empty()) return Error{"the plugin " + path + " was refused: " + p->refusal};
  if (rc != 0) return Error{"the plugin " + path + "'s install failed (it returned " + std::to_string(rc) + ")"};

  // A number or a name twice, in this plugin or across plugins.
  std::map<uint32_t, std::string> numbers;
  std::map<std::string, std::string> names;
  // Earlier plugins' services fill both maps first. Each of this plugin's services is then checked
  // and added, so a repeat inside this plugin is caught too.
  for (const auto& q : plugins_)
    for (const PluginService& s : q->services) numbers[s.number] = names[s.name] = s.name + " of " + q->label;
  for (const PluginService& s : p->services) {
    const std::string mine = s.name + " of " + p->label;
    if (auto it = numbers.find(s.number); it != numbers.end())
      return Error{"the plugin " + path + " registers service " + hex_short(s.number) + " (" + s.name +
                   ") that is already registered as " + it->second};
    if (auto it = names.find(s.name); it != names.end())
      return Error{"the plugin " + path + " registers the name " + s.name + " (" + hex_short(s.number) +
                   ") that is already registered as " + it->second};
    numbers[s.number] = names[s.name] = mine;
  }
  // Only a plugin that passed every check is kept; each earlier return drops p and closes its
  // library.
  plugins_.push_back(std::move(p));
  return {};
}

// Call after every load. The entries capture raw pointers to each PhonesimPlugin and PluginService
// held under plugins_.
Status PluginSet::register_services(Simulator& sim) const {
  using namespace plugin_host;
  if (plugins_.empty()) return {};
  std::vector<const PhonesimPlugin*> list;
  for (const auto& p : plugins_) {
    list.push_back(p.get());
    for (const PluginService& s : p->services) {
      ServiceEntry e;
      e.number = s.number;
      e.name = s.name;
      e.provider = p->label;
      ServiceSignature sig;
      sig.number = s.number;
      sig.name = s.name;
      sig.returns = s.returns;
      // Record arguments carry their size in the signature as "N-byte record", which list_services
      // prints.
      for (size_t i = 0; i < s.args.size(); ++i)
        sig.args.push_back({kind_of(s.args[i].kind), s.labels[i],
                            s.args[i].kind == PHONESIM_ARG_RECORD || s.args[i].kind == PHONESIM_ARG_RECORD_OUT
                                ? std::to_string(s.args[i].size) + "-byte record"
                                : std::string(),
                            nullptr});
      e.signature = intern_signature(sig);
      e.argc = uint8_t(s.args.size());
      e.returns = s.returns;
      const PhonesimPlugin* plugin = p.get();
      const PluginService* service = &s;
      // When decoding fails, the routine returns 0 without calling the plugin. An exception from
      // the plugin becomes a Service fault with result 0 instead of leaving the host routine.
      e.call = [plugin, service](ServiceCall& c) -> uint32_t {
        DecodedArgs d;
        if (!decode(c, *service, d)) return 0;
        PhonesimCall call{c, *plugin, *service};
        try {
          return service->call(&call, d.values.data(), service->context);
        } catch (const std::exception& ex) {
          c.fail(FaultKind::Service, std::string("the plugin's routine threw: ") + ex.what());
        } catch (...) {
          c.fail(FaultKind::Service, "the plugin's routine threw");
        }
        return 0;
      };
      // The first failing add_service stops registration, naming the plugin and its path; services
      // already added remain.
      if (Status st = sim.add_service(std::move(e)); !st)
        return Error{p->label + " (" + p->path + "): " + st.error()};
    }
  }
  // The area is added only after every service registered, and not at all when no plugin was
  // loaded.
  sim.add_area(std::make_unique<PluginArea>(const_cast<PluginSet&>(*this), std::move(list)));
  return {};
}

// One line per service. Entries without a routine show only their value-form number; others list
// each argument's label and kind, record sizes, whether a value is returned, and a value-form name
// that differs.
std::string list_services(const Simulator& sim) {
  using namespace plugin_host;
  std::string out = "number   service                      arguments -> result   (answered by)\n";
  for (const ServiceEntry* e : sim.services().all()) {
    const ServiceSignature* sig = e->signature;
    char head[64];
    // Pads the number to 8 columns and the name to 28; a longer name pushes the rest right.
    std::snprintf(head, sizeof head, "%-8s %-28s ", hex_short(e->number).c_str(), e->name.c_str());
    out += head;
    if (!e->call) {
      out += "value form " + hex_short(e->number | svc::kValueForm);
    } else {
      out += "(";
      if (sig)
        for (size_t i = 0; i < sig->args.size(); ++i) {
          const ArgSpec& a = sig->args[i];
          out += (i ? ", " : "") + a.label + ": " + std::string(fw_arg_kind_name(a.kind));
          if (!a.record.empty()) out += " " + a.record;
        }
      out += std::string(")") + (e->returns ? " -> value" : "");
      if (!e->value_name.empty() && e->value_name != e->name)
        out += "; value form " + hex_short(e->number | svc::kValueForm) + " " + e->value_name;
    }
    // An empty provider marks one of the firmware's own services.
    out += "   (" + (e->provider.empty() ? std::string("firmware") : e->provider) + ")\n";
  }
  return out;
}

}  // namespace phonesim
