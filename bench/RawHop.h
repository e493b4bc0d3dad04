// The raw relayed hop, measured in the benchmark's own run so that a network
// figure can be judged against what loopback costs on this machine right now.
// See loopback_hop.cpp for what one hop counts.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace karune::bench {

inline std::string BesideSelf(const std::string& name) {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "./" + name;
  const std::string self(path, static_cast<size_t>(n));
  return self.substr(0, self.rfind('/') + 1) + name;
}

// Starts the helper with its standard output on a pipe (or /dev/null); -1 on failure.
inline pid_t SpawnHop(const std::vector<std::string>& args, int* outFd) {
  int out[2] = {-1, -1};
  // Close-on-exec, so that the movers started later hold no end of the
  // relay's pipe; dup2 onto the standard output clears it there.
  if (outFd != nullptr && ::pipe2(out, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (outFd != nullptr) {
    posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&fa, out[0]);
  } else {
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int r = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (outFd != nullptr) {
    ::close(out[1]);
    if (r != 0) {
      ::close(out[0]);
      return -1;
    }
    *outFd = out[0];
  }
  return r == 0 ? pid : -1;
}

// Microseconds per hop over `hops` hops between two movers through a relay,
// three processes; -1 when the helper failed.
inline double RawHopMicros(long hops = 5000) {
  const std::string helper = BesideSelf("loopback_hop");
  int out = -1;
  const pid_t relay = SpawnHop({helper, "relay", std::to_string(hops)}, &out);
  if (relay < 0) return -1;
  FILE* in = ::fdopen(out, "r");
  if (in == nullptr) {
    ::close(out);
    ::kill(relay, SIGTERM);
    ::waitpid(relay, nullptr, 0);
    return -1;
  }
  int port = 0;
  long done = 0;
  long long ns = 0;
  std::vector<pid_t> movers;
  if (std::fscanf(in, "%d", &port) == 1) {
    for (int i = 0; i < 2; ++i) {
      movers.push_back(SpawnHop({helper, "mover", std::to_string(port)}, nullptr));
    }
    // Without both movers the relay would wait for ever.
    if (std::count(movers.begin(), movers.end(), -1) > 0) ::kill(relay, SIGTERM);
    if (std::fscanf(in, "%ld %lld", &done, &ns) != 2) done = 0;
  }
  std::fclose(in);
  int status = 0;
  ::waitpid(relay, &status, 0);
  for (pid_t m : movers) {
    if (m > 0) ::waitpid(m, &status, 0);
  }
  return done > 0 ? static_cast<double>(ns) / 1000.0 / static_cast<double>(done) : -1;
}

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace karune::bench
