/*
 * Keeps, for each host folder looked into, its entry names and a map from each case-folded key to
 * the smallest name with that key, so a name is found without rescanning. find stats the folder
 * and rereads its names when the modification time, inode or device differ from what was stored,
 * or when a read marked racy has aged kRacySeconds. added puts a file the run created into a
 * folder already kept and stores that folder's new state. A folder that fails to stat or to list
 * is dropped from the cache.
 */
#include "folder_index.h"

#include <sys/stat.h>

#include <cerrno>

namespace phonesim {

namespace fs = std::filesystem;

namespace {

bool same_state(const struct stat& st, const timespec& modified, ino_t inode, dev_t device) {
  return st.st_mtim.tv_sec == modified.tv_sec && st.st_mtim.tv_nsec == modified.tv_nsec && st.st_ino == inode &&
         st.st_dev == device;
}

}  // namespace

void FolderIndex::take(Folder& f, const std::string& name) {
  f.names.insert(name);
  if (std::optional<std::u32string> k = key_(name)) {
    auto [it, fresh] = f.first_alike.try_emplace(std::move(*k), name);
    // On a shared key the smaller name wins, so "A.txt" stays over a later "a.txt"; names the key
    // function cannot read go into names only.
    if (!fresh && name < it->second) it->second = name;
  }
}

std::optional<std::string> FolderIndex::find(const fs::path& folder, const std::string& wanted,
                                             const std::u32string& folded, std::error_code& ec) {
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0) {
    ec = std::error_code(errno, std::generic_category());
    folders_.erase(folder.string());
    return std::nullopt;
  }
  Folder& f = folders_[folder.string()];
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // Racy case: a folder modified at second 100 and read at 101 is racy (100 + 2 >= 101), so a
  // lookup at 103 or later reads it again even when its state is unchanged.
  if (!same_state(st, f.modified, f.inode, f.device) || (f.racy && now.tv_sec >= f.read_at.tv_sec + kRacySeconds)) {
    f = Folder{};
    // The state is taken before the names: a change made while they are read shows as a newer
    // time at the next lookup, which reads them again.
    f.modified = st.st_mtim;
    f.inode = st.st_ino;
    f.device = st.st_dev;
    f.read_at = now;
    f.racy = st.st_mtim.tv_sec + kRacySeconds >= now.tv_sec;
    for (fs::directory_iterator it(folder, ec), e; !ec && it != e; it.increment(ec)) take(f, it->path().filename().string());
    // A listing error drops the partly read names, so the next lookup starts over; ec stays set
    // for the caller.
    if (ec) {
      folders_.erase(folder.string());
      return std::nullopt;
    }
  }
  if (f.names.count(wanted)) return wanted;
  auto it = f.first_alike.find(folded);
  if (it == f.first_alike.end()) return std::nullopt;
  return it->second;
}

void FolderIndex::added(const fs::path& file) {
  auto it = folders_.find(file.parent_path().string());
  if (it == folders_.end()) return;
  struct stat st;
  if (::stat(it->first.c_str(), &st) != 0) {
    folders_.erase(it);
    return;
  }
  take(it->second, file.filename().string());
  // The state after the run's own change is stored, so the next find does not read the whole
  // folder again.
  it->second.modified = st.st_mtim;
  it->second.inode = st.st_ino;
  it->second.device = st.st_dev;
}

}  // namespace phonesim
