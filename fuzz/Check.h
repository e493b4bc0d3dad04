// A property of a fuzz target that must hold for every input: on failure the
// input is kept by libFuzzer (or named by the replay) and the run stops.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#define FUZZ_CHECK(cond)                                                            \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)

// One scratch file per process, for targets whose reader takes a path; it is
// rewritten for every input and removed at exit.
inline const std::string& ScratchPath() {
  static const std::string path = [] {
    char name[] = "/tmp/karune-fuzz-XXXXXX";
    const int fd = ::mkstemp(name);
    FUZZ_CHECK(fd >= 0);
    ::close(fd);
    return std::string(name);
  }();
  // Registered after the string is made, so that it runs while the string
  // still exists.
  [[maybe_unused]] static const bool removedAtExit =
      std::atexit([] { std::remove(path.c_str()); }) == 0;
  return path;
}
