/*
 * Keeps the applet's open files in a fixed table of kMaxOpen slots, whose 1-based positions are
 * the handles it sees. open resolves the phone path through Drives and applies the flag,
 * read-only, file-type, exclusive, slot and creation-limit checks in turn before any host file is
 * opened. read and write then move data between guest memory and the host descriptor in chunks of
 * at most kGuestChunk. write charges the drive quota only for bytes that lengthen a file. Test
 * faults are queued by inject against a per-operation, per-drive count that next() advances
 * whenever that operation is attempted. register_file_services wraps each service so its outcome
 * code reaches the applet's error word.
 */
#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "guest_range.h"
#include "service_decl.h"
#include "hex_text.h"

namespace phonesim {

namespace {

// Every failure returns this, with the reason in the error word.
constexpr uint32_t kFailed = 0xFFFFFFFF;  // -1, the phone's answer for every failure

// The low two bits select access: 0 read, 1 write, 2 read and write; 3 is refused. Bits outside
// kKnownFlags are noted and ignored.
constexpr uint32_t kAccessMask = 0x3;
constexpr uint32_t kAppend = 0x8;
constexpr uint32_t kCreate = 0x100;
constexpr uint32_t kTruncate = 0x200;
constexpr uint32_t kExclusive = 0x400;
constexpr uint32_t kBinary = 0x8000;
constexpr uint32_t kKnownFlags = kAccessMask | kAppend | kCreate | kTruncate | kExclusive | kBinary;

// FileStat's attributes (guest_records.h).
constexpr uint32_t kAttrReadOnly = 0x01;
constexpr uint32_t kAttrFolder = 0x10;

uint32_t problem_code(PathProblem p) {
  switch (p) {
    case PathProblem::NotFound: return kFileNotFound;
    case PathProblem::Refused: return kFileBadPath;
    case PathProblem::NoDrive: return kFileNoDrive;
  }
  return kFileBadPath;
}

}  // namespace

// Codes outside the list give "unknown error".
const char* file_error_name(uint32_t code) {
  switch (code) {
    case kFileOk: return "ok";
    case kFileNotFound: return "not found";
    case kFileBadPath: return "path refused";
    case kFileNoDrive: return "no such drive";
    case kFileReadOnlyDrive: return "read-only drive";
    case kFileTooManyOpen: return "too many open files";
    case kFileNotPermitted: return "not open for that";
    case kFileIoError: return "i/o error";
    case kFileNotAFile: return "not a file";
    case kFileExists: return "exists";
    case kFileBadFlags: return "bad flags";
    case kFileTooLarge: return "too large";
    case kFileDiskFull: return "disk full";
  }
  return "unknown error";
}

const char* file_op_name(FileFault::Op op) {
  switch (op) {
    case FileFault::Op::Open: return "open";
    case FileFault::Op::Read: return "read";
    case FileFault::Op::Write: return "write";
    case FileFault::Op::Stat: return "stat";
  }
  return "?";
}

// A fault on reads of drive 4, second from now, cut to 10 bytes reads "short read 4 2 10".
std::string describe(const FileFault& f) {
  std::string s = std::string(f.short_bytes ? "short " : "fail ") + file_op_name(f.op) + " " +
                  std::to_string(f.drive) + " " + std::to_string(f.nth);
  if (f.short_bytes) s += " " + std::to_string(*f.short_bytes);
  return s;
}

// Closes the descriptors of files the applet never closed.
FileSystem::~FileSystem() {
  for (auto& s : slots_)
    if (s) ::close(s->fd);
}

std::vector<OpenFile> FileSystem::open_files() const {
  std::vector<OpenFile> out;
  for (const auto& s : slots_)
    if (s) out.push_back(s->info);
  return out;
}

// The fault fires at the current count plus nth. After 5 reads on drive 4, nth 1 fires on the 6th
// read, which is the next one.
Status FileSystem::inject(const FileFault& f) {
  if (!drives_.drive(f.drive)) return Error{"there is no drive " + std::to_string(f.drive) + " in this run"};
  if (f.nth == 0) return Error{"the count starts at 1 (the next operation)"};
  if (f.short_bytes && f.op != FileFault::Op::Read && f.op != FileFault::Op::Write)
    return Error{"only a read or a write can be short"};
  faults_.push_back({f, counts_[{int(f.op), f.drive}] + f.nth});
  return {};
}

// Counts every attempt of the operation on the drive, fault or not. The matching fault is removed
// once it fires, so it fires once.
std::optional<FileFault> FileSystem::next(FileFault::Op op, unsigned drive) {
  const uint64_t n = ++counts_[{int(op), drive}];
  for (auto it = faults_.begin(); it != faults_.end(); ++it)
    if (it->fault.op == op && it->fault.drive == drive && it->at == n) {
      FileFault f = it->fault;
      faults_.erase(it);
      return f;
    }
  return std::nullopt;
}

// Handle 0 and anything above kMaxOpen, including -1 seen as 0xFFFFFFFF, stop the run instead of
// setting an error code.
FileSystem::Slot* FileSystem::slot(ServiceCall& c, uint32_t handle) {
  if (handle >= 1 && handle <= kMaxOpen && slots_[handle - 1]) return &*slots_[handle - 1];
  c.fail(FaultKind::Service, "handle " + std::to_string(int32_t(handle)) +
                                 " is not open (never opened, or already closed)");
  return nullptr;
}

uint32_t FileSystem::open(ServiceCall& c, const std::string& path, uint32_t flags, uint32_t& error) {
  c.note = path;
  const uint32_t access = flags & kAccessMask;
  if (access == 3) {
    error = kFileBadFlags;
    return kFailed;
  }
  if (flags & ~kKnownFlags) c.note += "; flags " + hex_short(flags & ~kKnownFlags) + " ignored";
  const bool create = flags & kCreate;
  const bool changes = access != 0 || (flags & (kCreate | kTruncate | kAppend));
  // With kCreate set, the last name may be new.
  Drives::Outcome o = drives_.resolve(path, create);
  if (!o.path) {
    error = problem_code(o.problem);
    c.note += ": " + o.why;
    return kFailed;
  }
  const ResolvedPath& r = *o.path;
  // Checked after resolving, so an open whose path does not resolve never reaches the count and
  // does not use up an injected fault.
  if (next(FileFault::Op::Open, r.drive)) {
    c.note += ": injected fault";
    error = kFileIoError;
    return kFailed;
  }
  if (r.read_only && changes) {
    error = kFileReadOnlyDrive;
    return kFailed;
  }
  struct stat st;
  // An existing folder, device or the drive root cannot be opened as a file.
  if (r.is_root || (r.exists && (::stat(r.host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)))) {
    error = kFileNotAFile;
    return kFailed;
  }
  // Refused here, ahead of the O_EXCL open below, so the answer does not depend on the host's open
  // call.
  if (r.exists && create && (flags & kExclusive)) {
    error = kFileExists;
    return kFailed;
  }
  // Takes the lowest free slot, so a closed handle is the next one given. After closing 2 with 1
  // and 3 still open, the next open returns 2.
  auto free_slot = std::find_if(slots_.begin(), slots_.end(), [](const auto& s) { return !s; });
  if (free_slot == slots_.end()) {
    error = kFileTooManyOpen;
    return kFailed;
  }

  // A new file takes an entry of its folder and a block of the flash: each costs the quota a
  // block, and a drive takes at most kMaxCreatedEntries new files in a run, so that a loop of
  // creations ends like a loop of writes.
  const bool creates = create && !r.exists;
  if (creates && created_[r.drive] >= kMaxCreatedEntries) {
    error = kFileDiskFull;
    c.note += ": the drive's " + std::to_string(kMaxCreatedEntries) + " new files of this run were all made";
    return kFailed;
  }
  // quota_ minus the smaller of quota_ and added_ is the quota left, and it stays at zero instead
  // of wrapping once added_ reaches quota_.
  if (creates && quota_ - std::min(quota_, added_) < kEntryBytes) {
    error = kFileDiskFull;
    c.note += ": the drive quota of " + std::to_string(quota_) + " bytes was used up";
    return kFailed;
  }

  // The resolved path holds no links; O_NOFOLLOW keeps a link made since from being followed,
  // and O_NONBLOCK keeps a fifo from stalling the run before fstat refuses it.
  int oflags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  oflags |= access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR;
  if (create) oflags |= O_CREAT;
  if (create && (flags & kExclusive)) oflags |= O_EXCL;
  if (flags & kTruncate) oflags |= O_TRUNC;
  if (flags & kAppend) oflags |= O_APPEND;
  const int fd = ::open(r.host.c_str(), oflags, 0644);
  if (fd < 0) {
    // Only ENOENT and EEXIST get their own codes; every other errno is an i/o error, with its text
    // in the note.
    error = errno == ENOENT ? kFileNotFound : errno == EEXIST ? kFileExists : kFileIoError;
    c.note += std::string(": ") + std::strerror(errno);
    return kFailed;
  }
  // Refuses a descriptor that turned out not to be a regular file, such as a fifo that took the
  // resolved name since.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error = kFileNotAFile;
    return kFailed;
  }
  // Charged only after a successful open of a new file. drives_.added lets later case-insensitive
  // lookups find it.
  if (creates) {
    ++created_[r.drive];
    added_ += kEntryBytes;
    drives_.added(r.host);
  }
  Slot s;
  s.fd = fd;
  s.info.handle = int(free_slot - slots_.begin()) + 1;
  s.info.phone_path = path;
  s.info.host_path = r.host.string();
  s.info.drive = r.drive;
  // Access 0 may only read, 1 may only write, and 2 may do both.
  s.info.can_read = access != 1;
  s.info.can_write = access != 0;
  s.append = flags & kAppend;
  s.info.image = c.caller_image();
  s.info.site = c.site();
  *free_slot = std::move(s);
  c.note = "handle " + std::to_string((*free_slot)->info.handle) + ", " + c.note;
  return uint32_t((*free_slot)->info.handle);
}

// Fails the call for an unknown handle, and gives -1 and an error for a write-only one. The
// buffer's whole range is checked before anything is read from the file, so a bad buffer leaves
// the file position unchanged.
uint32_t FileSystem::read(ServiceCall& c, uint32_t handle, uint32_t buffer, uint32_t count, uint32_t& error) {
  Slot* s = slot(c, handle);
  if (!s) return 0;
  if (!s->info.can_read) {
    error = kFileNotPermitted;
    return kFailed;
  }
  if (!c.check_range(buffer, count, true, "the buffer")) return 0;
  uint32_t limit = count;
  if (std::optional<FileFault> f = next(FileFault::Op::Read, s->info.drive)) {
    if (!f->short_bytes) {
      c.note = "injected fault";
      error = kFileIoError;
      return kFailed;
    }
    // A short fault caps the read. For count 100 and a short of 10, at most 10 bytes arrive and 10
    // is returned.
    limit = std::min(limit, *f->short_bytes);
    c.note = "injected short read";
  }
  std::vector<uint8_t> buf(std::min(limit, kGuestChunk));
  uint32_t done = 0;
  while (done < limit) {
    const ssize_t n = ::read(s->fd, buf.data(), std::min<uint32_t>(limit - done, kGuestChunk));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = kFileIoError;
      return kFailed;
    }
    // End of file returns the bytes read so far, which may be fewer than asked.
    if (n == 0) break;
    if (!c.write(buffer + done, buf.data(), size_t(n), "the buffer")) return 0;
    done += uint32_t(n);
  }
  return done;
}

// Each chunk is first cut to what the 4 GiB - 1 file limit and the quota allow. Bytes that
// lengthen the file are added to added_ as the host takes them. When a chunk is cut, the bytes
// that fit are written and the call then fails, naming how far it got.
uint32_t FileSystem::write(ServiceCall& c, uint32_t handle, uint32_t buffer, uint32_t count, uint32_t& error) {
  Slot* s = slot(c, handle);
  if (!s) return 0;
  if (!s->info.can_write) {
    error = kFileNotPermitted;
    return kFailed;
  }
  if (!c.check_range(buffer, count, false, "the buffer")) return 0;
  uint32_t limit = count;
  if (std::optional<FileFault> f = next(FileFault::Op::Write, s->info.drive)) {
    if (!f->short_bytes) {
      c.note = "injected fault";
      error = kFileIoError;
      return kFailed;
    }
    limit = std::min(limit, *f->short_bytes);
    c.note = "injected short write";
  }
  std::vector<uint8_t> buf(std::min(limit, kGuestChunk));
  uint32_t done = 0;
  while (done < limit) {
    uint32_t k = std::min(limit - done, kGuestChunk);
    // Where the chunk lands decides what it adds to the file: bytes written over the file's
    // old ones cost nothing of the quota, bytes past its end do.
    struct stat st;
    // With O_APPEND the bytes land at the file's end whatever the offset, so the size is the
    // position that counts.
    const off_t pos = ::fstat(s->fd, &st) == 0 ? (s->append ? st.st_size : ::lseek(s->fd, 0, SEEK_CUR)) : -1;
    if (pos < 0) {
      error = kFileIoError;
      return kFailed;
    }
    const uint64_t size = uint64_t(st.st_size), at = uint64_t(pos);
    const uint64_t by_size = at < kMaxFileBytes ? kMaxFileBytes - at : 0;
    // The file may grow to its current length, or to the write position if that is past it, plus
    // the quota left. For size 100, position 90, 20 bytes of quota and a 50-byte chunk, 30 bytes
    // fit and the refusal is disk full.
    const uint64_t end_by_quota = std::max(size, at) + (quota_ - added_);
    const uint64_t by_quota = end_by_quota > at ? end_by_quota - at : 0;
    const uint32_t fits = uint32_t(std::min<uint64_t>({k, by_size, by_quota}));
    // When a chunk is cut, the smaller of the two limits names the refusal; a tie reports the file
    // size.
    const uint32_t refusal = fits == k ? kFileOk : by_size <= by_quota ? kFileTooLarge : kFileDiskFull;
    k = fits;
    // With no room left, k is 0: nothing is read or written, and the refusal is reported at once.
    if (k && !c.read(buffer + done, buf.data(), k, "the buffer")) return 0;
    for (uint32_t put = 0; put < k;) {
      const ssize_t n = ::write(s->fd, buf.data() + put, k - put);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // What reached the file stays there; the applet hears of the failure only.
        error = kFileIoError;
        return kFailed;
      }
      // Taken before each partial write, so each byte past the old end is charged once. In the
      // example above, 20 of the 30 bytes extend the file and are charged.
      const uint64_t length_before = std::max(size, at + put);
      put += uint32_t(n);
      if (at + put > length_before) added_ += at + put - length_before;
    }
    done += k;
    if (refusal) {
      c.note = std::to_string(done) + " of " + std::to_string(count) + " bytes written, then " +
               (refusal == kFileDiskFull ? "the drive quota of " + std::to_string(quota_) + " bytes was used up"
                                         : std::string("the file reached 4 GiB - 1 bytes"));
      error = refusal;
      return kFailed;
    }
  }
  return done;
}

// The slot is freed even when the host's close fails, so the handle is gone either way and only
// the error word tells of the failure.
uint32_t FileSystem::close(ServiceCall& c, uint32_t handle, uint32_t& error) {
  Slot* s = slot(c, handle);
  if (!s) return 0;
  c.note = s->info.phone_path;
  const int rc = ::close(s->fd);
  slots_[handle - 1].reset();
  if (rc != 0) {
    error = kFileIoError;
    return kFailed;
  }
  return 0;
}

uint32_t FileSystem::stat(ServiceCall& c, const std::string& path, uint32_t record, uint32_t& error) {
  c.note = path;
  Drives::Outcome o = drives_.resolve(path, false);
  if (!o.path) {
    error = problem_code(o.problem);
    c.note += ": " + o.why;
    return kFailed;
  }
  if (next(FileFault::Op::Stat, o.path->drive)) {
    c.note += ": injected fault";
    error = kFileIoError;
    return kFailed;
  }
  struct stat st;
  if (::stat(o.path->host.c_str(), &st) != 0) {
    error = kFileIoError;
    return kFailed;
  }
  const bool folder = S_ISDIR(st.st_mode);
  if (!folder && !S_ISREG(st.st_mode)) {
    error = kFileNotAFile;
    return kFailed;
  }
  // Folders report size 0; a file of 4 GiB or more cannot fit the record's 32-bit size and is
  // refused.
  if (!folder && uint64_t(st.st_size) > UINT32_MAX) {
    error = kFileTooLarge;
    return kFailed;
  }
  FileStat rec{};
  rec.attributes = (folder ? kAttrFolder : 0) | (o.path->read_only ? kAttrReadOnly : 0);
  rec.size = folder ? 0 : uint32_t(st.st_size);
  // The modification time keeps only the low 32 bits of st_mtime.
  rec.modified = uint32_t(st.st_mtime);
  if (!c.write_record(record, rec, "the FileStat record")) return 0;
  c.note += ": " + std::to_string(rec.size) + " bytes";
  return 0;
}

// Only warns, naming where each handle was opened. The handles stay open and keep their slots.
void FileSystem::on_image_released(Simulator& sim, const LoadedImage& img) {
  for (const auto& s : slots_)
    if (s && s->info.image == img.id)
      sim.warn(img.name + " was unloaded but left file handle " + std::to_string(s->info.handle) + " (" +
               s->info.phone_path + ") open" + sim.allocated_at(s->info.site));
}

// Adds the owning image's name to the description only when an image opened the file.
void FileSystem::resources(const Simulator& sim, std::vector<Resource>& out) const {
  for (const auto& s : slots_)
    if (s)
      out.push_back({.kind = &resource::open_file, .id = uint32_t(s->info.handle), .name = s->info.phone_path,
                     .description = "handle " + std::to_string(s->info.handle) + " " + s->info.phone_path +
                                    (s->info.image >= 0 ? " (" + sim.images()[size_t(s->info.image)].name + ")" : ""),
                     .image = s->info.image, .origin = sim.site_text(s->info.site)});
}

void FileSystem::status(std::string& out) const {
  out += "drives:";
  if (drives_.all().empty()) out += " none";
  for (const DriveOption& d : drives_.all())
    out += " " + std::to_string(d.number) + ":\\=" + d.folder + (d.read_only ? " (read-only)" : "");
  out += "\ndrive quota: " + std::to_string(added_) + " of " + std::to_string(quota_) + " bytes used";
  out += "\nopen files: ";
  const std::vector<OpenFile> files = open_files();
  out += std::to_string(files.size()) + " of " + std::to_string(kMaxOpen) + "\n";
  for (const OpenFile& f : files)
    out += "  handle " + std::to_string(f.handle) + " " + f.phone_path + " (" +
           (f.can_read && f.can_write ? "read-write" : f.can_write ? "write" : "read") + ")\n";
  for (const Pending& p : faults_) {
    FileFault left = p.fault;
    // Shows how many more operations remain before the fault fires. With it due at 7 and the count
    // at 5, it prints 2.
    left.nth = uint32_t(p.at - counts_.at({int(p.fault.op), p.fault.drive}));
    out += "file fault pending: " + describe(left) + "\n";
  }
}

// Drives come from the run's options, and a folder error ends registration before any service is
// added.
Status register_file_services(Simulator& sim) {
  Result<Drives> drives = Drives::create(sim.options().drives);
  if (!drives) return Error{drives.error()};
  FileSystem& fs = sim.add_area(std::make_unique<FileSystem>(std::move(*drives), sim.options().drive_quota));

  // Runs a file service with its error word, which the declarations have checked writable:
  // it receives the outcome's code afterwards.
  auto with_error = [](ServiceCall& c, Out<ErrorWord> error_at, auto&& body) -> uint32_t {
    // The error word is written only when the call did not fail. A failed call or an unwritable
    // word makes the service return 0, whatever the body returned.
    uint32_t error = kFileOk;
    const uint32_t r = body(error);
    if (c.failed() || !c.write(error_at.at, &error, 4, "the error word")) return 0;
    if (error) c.note += std::string(c.note.empty() ? "" : "; ") + "error " + std::to_string(error) + " (" + file_error_name(error) + ")";
    return r;
  };
  using Path = CText<Drives::kMaxPathBytes + 1>;

  Status s;
  // The third word, the mode, is taken and ignored. Paths are read into at most kMaxPathBytes + 1
  // bytes, which leaves room for the terminator.
  if (s) s = sim.add_service(declare(svc::fw_open, Returns::Value, {"the path", "the flags", "the mode", "the error word"},
                                     [&fs, with_error](ServiceCall& c, Path path, U32 flags, U32, Out<ErrorWord> error_at) {
             return with_error(c, error_at, [&](uint32_t& error) { return fs.open(c, std::string(path.text), flags, error); });
           }));
  if (s) s = sim.add_service(declare(svc::fw_read, Returns::Value, {"the handle", "the buffer", "the byte count", "the error word"},
                                     [&fs, with_error](ServiceCall& c, U32 h, Buffer buffer, U32 count, Out<ErrorWord> error_at) {
             return with_error(c, error_at, [&](uint32_t& error) { return fs.read(c, h, buffer.at, count, error); });
           }));
  if (s) s = sim.add_service(declare(svc::fw_write, Returns::Value, {"the handle", "the buffer", "the byte count", "the error word"},
                                     [&fs, with_error](ServiceCall& c, U32 h, Buffer buffer, U32 count, Out<ErrorWord> error_at) {
             return with_error(c, error_at, [&](uint32_t& error) { return fs.write(c, h, buffer.at, count, error); });
           }));
  if (s) s = sim.add_service(declare(svc::fw_close, Returns::Value, {"the handle", "the error word"},
                                     [&fs, with_error](ServiceCall& c, U32 h, Out<ErrorWord> error_at) {
             return with_error(c, error_at, [&](uint32_t& error) { return fs.close(c, h, error); });
           }));
  if (s) s = sim.add_service(declare(svc::fw_file_stat, Returns::Value, {"the path", "the FileStat record", "the error word"},
                                     [&fs, with_error](ServiceCall& c, Path path, Out<FileStat> record, Out<ErrorWord> error_at) {
             return with_error(c, error_at, [&](uint32_t& error) { return fs.stat(c, std::string(path.text), record.at, error); });
           }));
  return s;
}

}  // namespace phonesim
