/*
 * Opens the --profile and --profile-folded files before a run and fills them after it. open
 * truncates each requested file and creates a debug::Profile over the simulator. finish is called
 * once, later: it finishes that profile, prints its cost table, then writes each file.
 */
#include "profile_files.h"

#include "profile_output.h"

namespace phonesim::cli {

Result<std::unique_ptr<ProfileFiles>> ProfileFiles::open(Simulator& sim, const Invocation& inv) {
  // Success with a null pointer, not an error, so the caller skips finish.
  if (!inv.profile && !inv.profile_folded) return std::unique_ptr<ProfileFiles>();
  std::unique_ptr<ProfileFiles> p(new ProfileFiles(inv));
  if (inv.profile) {
    p->callgrind_.open(*inv.profile, std::ios::trunc);
    if (!p->callgrind_) return Error{"--profile: cannot write " + *inv.profile};
  }
  if (inv.profile_folded) {
    p->folded_.open(*inv.profile_folded, std::ios::trunc);
    if (!p->folded_) return Error{"--profile-folded: cannot write " + *inv.profile_folded};
  }
  p->profile_ = std::make_unique<debug::Profile>(sim);
  return p;
}

Status ProfileFiles::finish(std::ostream& out) {
  profile_->finish();
  out << debug::cost_table(*profile_);
  if (inv_.profile) {
    debug::write_callgrind(*profile_, callgrind_, "phonesim " + inv_.image);
    // Closing flushes the stream, so the check after it also catches a failed write.
    callgrind_.close();
    if (!callgrind_) return Error{"--profile: cannot write " + *inv_.profile};
    out << "profile written to " << *inv_.profile << "\n";
  }
  if (inv_.profile_folded) {
    debug::write_folded(*profile_, folded_);
    folded_.close();
    if (!folded_) return Error{"--profile-folded: cannot write " + *inv_.profile_folded};
    out << "folded stacks written to " << *inv_.profile_folded << "\n";
  }
  return {};
}

}  // namespace phonesim::cli
