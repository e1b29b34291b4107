/*
 * Starts a program with standard input from a file and both standard output and standard error
 * going into one unlinked temporary file. It then polls wait4 until the program exits or the
 * scaled deadline passes, and reads back the output together with the child's own rusage peak.
 * restart_peak_rss and peak_rss measure this process instead: the first clears the kernel's peak,
 * so a later peak_rss reports only what was used after that point.
 */
#include "measured_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

// The deadline catches a hang, not slowness: the time bounds themselves are the benchmarks'
// (bench/hostile_runs.sh). Under the sanitizers every program of the build runs several times
// slower, more so on a loaded machine, so the guard is wider there.
constexpr int kDeadlineScale = kSanitizedBuild ? 4 : 1;

MeasuredRun run_measured(const std::vector<std::string>& argv, const std::string& input_path,
                         const std::vector<std::string>& env, int deadline_s) {
  MeasuredRun r;
  char out_path[] = "/tmp/measured_run_XXXXXX";
  // The file is unlinked right away, so it disappears once the descriptor closes; the descriptor
  // can still be read and written until then.
  const int out = ::mkstemp(out_path);
  // If mkstemp fails, the result keeps its defaults: status -1 and empty output.
  if (out < 0) return r;
  ::unlink(out_path);

  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
  env_text.insert(env_text.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (const std::string& e : env_text) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input_path.empty() ? "/dev/null" : input_path.c_str(), O_RDONLY, 0);
  // Standard output and standard error share one descriptor and its file offset, so their bytes
  // land in the file in the order they were written.
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  posix_spawn_file_actions_adddup2(&actions, out, 2);
  pid_t pid = 0;
  // args[0] is used as a path; posix_spawn, unlike posix_spawnp, does not search PATH.
  const int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ::close(out);
    r.output = "cannot start " + argv[0];
    return r;
  }

  int st = 0;
  struct rusage ru {};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(deadline_s * kDeadlineScale);
  // wait4 with WNOHANG returns 0 while the child is still running. For example, deadline_s 60 in a
  // sanitized build allows 240 seconds.
  while (::wait4(pid, &st, WNOHANG, &ru) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      r.timed_out = true;
      ::kill(pid, SIGKILL);
      ::wait4(pid, &st, 0, &ru);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A child killed by a signal, including on timeout, leaves status at -1.
  if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
  if (WIFSIGNALED(st)) r.signal = WTERMSIG(st);
  // ru_maxrss is counted in kilobytes on Linux, hence the scaling to bytes.
  r.peak_rss = uint64_t(ru.ru_maxrss) * 1024;

  ::lseek(out, 0, SEEK_SET);
  char buf[4096];
  for (ssize_t n; (n = ::read(out, buf, sizeof buf)) > 0;) r.output.append(buf, size_t(n));
  ::close(out);
  return r;
}

bool restart_peak_rss() {
  // "5" resets the peak resident set size that getrusage reports (Linux 4.0 and later).
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.close();
  return bool(clear);
}

uint64_t peak_rss() {
  struct rusage ru {};
  ::getrusage(RUSAGE_SELF, &ru);
  return uint64_t(ru.ru_maxrss) * 1024;
}
