// Memory figures of a running process, read from its /proc status file.
#pragma once

#include <sys/types.h>

#include <fstream>
#include <string>
#include <string_view>

namespace karune::bench {

// A "key:" line of /proc/<pid>/status in MB (e.g. "VmRSS:", "VmHWM:"); -1
// when the process or the key is missing.
inline double ProcStatusMb(pid_t pid, std::string_view key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string word;
  while (status >> word) {
    if (word == key) {
      double kb = 0;
      status >> kb;
      return kb / 1024.0;
    }
    status.ignore(4096, '\n');
  }
  return -1;
}

}  // namespace karune::bench
