// The phone's file system over the drives of a run: fw_open, fw_read, fw_write, fw_close and
// fw_file_stat, a bounded table of open files, and faults injected for tests.
//
// Open flags (the firmware's own bits, as this simulator understands them):
//   bits 0-1  access: 0 read, 1 write, 2 read and write (3 is refused)
//   0x0008    append: every write goes to the end of the file
//   0x0100    create the file when it does not exist
//   0x0200    truncate an existing file to 0 bytes
//   0x0400    with 0x0100: refuse a file that already exists
//   0x8000    binary; has no effect, every file is binary
// Other bits are ignored and shown in the trace. The mode (0, 0x80, 0x180) only matters to a
// real file system's permissions; created host files get the host's usual rights.
// A read-only drive opens files for reading only: any write access, create, truncate or
// append gives -1 with kFileReadOnlyDrive, and the host folder is left untouched.
//
// Every file service writes an error code into the word its last argument points at (0 on
// success), and answers -1 when it fails as the phone does. A handle that is not open, given to
// fw_read, fw_write or fw_close, is an applet bug like a double free and stops the run; so does
// a null or wild buffer, path or error word.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "drives.h"
#include "simulator.h"

namespace phonesim {

enum FileError : uint32_t {
  kFileOk = 0,
  kFileNotFound = 1,       // no such file or folder
  kFileBadPath = 2,        // malformed, too long, or leading out of its drive
  kFileNoDrive = 3,        // the drive does not exist in this run
  kFileReadOnlyDrive = 4,  // a write asked of a read-only drive
  kFileTooManyOpen = 5,    // the handle table is full
  kFileNotPermitted = 6,   // read on a handle opened for writing only, or write on one for reading
  kFileIoError = 7,        // the host failed, or a fault was injected
  kFileNotAFile = 8,       // a folder or something else that is no plain file
  kFileExists = 9,         // create-exclusive of an existing file
  kFileBadFlags = 10,      // access bits 3
  kFileTooLarge = 11,      // 4 GiB or more, beyond the phone's 32-bit sizes
  kFileDiskFull = 12,      // the run's drive quota is used up, as on a full flash
};

// A file never grows past this, the largest size the phone's 32-bit FileStat can hold.
constexpr uint64_t kMaxFileBytes = 0xFFFFFFFF;

const char* file_error_name(uint32_t code);

// One open file, as tests and the status report see it.
struct OpenFile {
  int handle = 0;
  std::string phone_path;
  std::string host_path;
  unsigned drive = 0;
  bool can_read = false;
  bool can_write = false;
  int image = -1;  // the image that opened it, or -1
  uint32_t site = 0;  // the author's call that opened it
};

// A fault to inject: the n-th operation of its kind on the drive, counted from when it is
// injected (1 is the next one), fails with kFileIoError; or, with `short_bytes`, a read or
// write moves at most that many bytes and reports what it moved.
struct FileFault {
  enum class Op { Open, Read, Write, Stat };
  Op op = Op::Open;
  unsigned drive = 0;
  uint32_t nth = 1;
  std::optional<uint32_t> short_bytes;
};

const char* file_op_name(FileFault::Op op);
// "fail open 4 1", "short write 4 1 599": what the command line's steps say.
std::string describe(const FileFault& f);

class FileSystem : public FirmwareArea {
 public:
  static constexpr size_t kMaxOpen = 16;
  // What a new file costs the quota (a block of the flash file system, whatever it holds), and
  // the new files a drive takes in a run; past either, creating answers kFileDiskFull.
  static constexpr uint64_t kEntryBytes = 4096;
  static constexpr uint32_t kMaxCreatedEntries = 10'000;

  // `quota`: the bytes writes may add to the drives' files during the run, all drives together.
  // Growth is counted as it happens; truncating a file gives nothing back, so a loop of rewrites
  // also ends. A write that would pass the quota (or kMaxFileBytes) moves what fits, then fails
  // with kFileDiskFull (kFileTooLarge): what reached the file stays there.
  FileSystem(Drives drives, uint64_t quota) : drives_(std::move(drives)), quota_(quota) {}
  uint64_t bytes_added() const { return added_; }
  uint64_t quota() const { return quota_; }
  ~FileSystem() override;

  const Drives& drives() const { return drives_; }
  std::vector<OpenFile> open_files() const;
  Status inject(const FileFault& fault);
  size_t pending_faults() const { return faults_.size(); }

  void on_image_released(Simulator& sim, const LoadedImage& img) override;
  void resources(const Simulator& sim, std::vector<Resource>& out) const override;
  void status(std::string& out) const override;

  // The services' work, called by their entries in the service table.
  uint32_t open(ServiceCall& c, const std::string& path, uint32_t flags, uint32_t& error);
  uint32_t read(ServiceCall& c, uint32_t handle, uint32_t buffer, uint32_t count, uint32_t& error);
  uint32_t write(ServiceCall& c, uint32_t handle, uint32_t buffer, uint32_t count, uint32_t& error);
  uint32_t close(ServiceCall& c, uint32_t handle, uint32_t& error);
  uint32_t stat(ServiceCall& c, const std::string& path, uint32_t record, uint32_t& error);
  // Names in the drives, for services the kit's table lacks (answered by plugins): the same
  // confinement, read-only drives and error codes as the services above (file_names.cpp).
  // A file that is open is neither removed nor renamed; a rename stays on its drive and
  // replaces a file of the new name.
  uint32_t unlink(ServiceCall& c, const std::string& path, uint32_t& error);
  uint32_t rename(ServiceCall& c, const std::string& from, const std::string& to, uint32_t& error);
  // Entry `index` of a folder, in name order: its phone name (Windows-1251) in `name`; 1 for a
  // folder, 0 for a file, -1 past the last entry (kFileNotFound).
  uint32_t folder_entry(ServiceCall& c, const std::string& folder, uint32_t index, std::string& name,
                        uint32_t& error);

 private:
  struct Slot {
    OpenFile info;
    int fd = -1;
    bool append = false;
  };
  // Counts the operation and tells whether an injected fault hits it.
  std::optional<FileFault> next(FileFault::Op op, unsigned drive);
  Slot* slot(ServiceCall& c, uint32_t handle);
  bool is_open(const std::filesystem::path& host) const;

  Drives drives_;
  uint64_t quota_;
  uint64_t added_ = 0;
  std::array<uint32_t, 10> created_{};  // per drive: files the run created
  std::array<std::optional<Slot>, kMaxOpen> slots_;
  std::map<std::pair<int, unsigned>, uint64_t> counts_;  // (op, drive) -> operations so far
  struct Pending {
    FileFault fault;
    uint64_t at;  // the count at which it hits
  };
  std::vector<Pending> faults_;
};

}  // namespace phonesim
