// The names of the drive folders a run looks into, kept so that finding a name costs a hash
// lookup instead of a scan of the folder: a folder of 100000 files is read once, not at every
// path that passes through it. A folder is read again when its modification time, inode or
// device differ from when it was read (the user or another program changed it); the files the
// run creates itself are added as they are made. A folder changed less than kRacySeconds before
// it was read may have changed again within the same tick of the file system's clock, unseen:
// it is read again at the first lookup kRacySeconds after, so such a change shows within that
// time while a loop of lookups still reads the folder once.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

namespace phonesim {

// How the phone reads a host name: its characters with case folded away, or nothing when the
// phone cannot name it at all.
using HostNameKey = std::optional<std::u32string> (*)(const std::string& host_name);

class FolderIndex {
 public:
  static constexpr int kRacySeconds = 2;  // FAT's clock ticks every 2 seconds

  explicit FolderIndex(HostNameKey key) : key_(key) {}

  // The entry of `folder` named exactly `wanted`; else, of those whose key is `folded`, the
  // first in name order (so that "A.txt" beside "a.txt" always gives the same answer).
  std::optional<std::string> find(const std::filesystem::path& folder, const std::string& wanted,
                                  const std::u32string& folded, std::error_code& ec);
  // The run has just created `file`: its folder's names take it in, where they are kept.
  void added(const std::filesystem::path& file);

 private:
  struct Folder {
    timespec modified{};
    ino_t inode = 0;
    dev_t device = 0;
    timespec read_at{};  // the wall clock when the names were read
    bool racy = false;   // it was changed within kRacySeconds before that
    std::unordered_set<std::string> names;
    std::unordered_map<std::u32string, std::string> first_alike;  // key -> smallest name with it
  };
  void take(Folder& f, const std::string& name);
  HostNameKey key_;
  std::unordered_map<std::string, Folder> folders_;
};

}  // namespace phonesim
