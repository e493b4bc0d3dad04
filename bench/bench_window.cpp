// Start-up of the desktop program: from process start to the main window
// painted, against the smallest Qt Widgets window, both measured the same
// way in the same run, in turns so that both see the same machine.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Main.h"

extern char** environ;

namespace {

constexpr double kGoal = 1.15;
constexpr int kRounds = 15;

// The comparison window: a QApplication and one widget of the same size,
// reporting its first paint like the program's --measure-startup does.
int MinimalWindow(int argc, char** argv) {
  QApplication app(argc, argv);
  QLabel w(QStringLiteral("minimal"));
  w.resize(640, 460);
  struct FirstPaint : QObject {
    bool seen = false;
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::Paint && !seen) {
        seen = true;
        QTimer::singleShot(0, qApp, [] {
          std::fputs("shown\n", stdout);
          std::fflush(stdout);
          QCoreApplication::quit();
        });
      }
      return QObject::eventFilter(o, e);
    }
  } filter;
  w.installEventFilter(&filter);
  w.show();
  return app.exec();
}

std::string SelfPath() {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "./bench_window";
  path[n] = '\0';
  return path;
}

// Milliseconds from spawning the program to its "shown" line; -1 on failure.
double TimeToShown(const std::vector<std::string>& args) {
  int out[2];
  if (::pipe(out) != 0) return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int r = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(out[1]);
  double ms = -1;
  if (r == 0) {
    std::string got;
    char buf[64];
    ssize_t n;
    while (got.find("shown") == std::string::npos && (n = ::read(out[0], buf, sizeof buf)) > 0) {
      got.append(buf, static_cast<size_t>(n));
    }
    if (got.find("shown") != std::string::npos) {
      ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
               .count();
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
  ::close(out[0]);
  return ms;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void BM_StartupToShownWindow(benchmark::State& state) {
  // The program lands beside the benchmarks.
  const std::string self = SelfPath();
  const std::vector<std::string> program = {self.substr(0, self.rfind('/')) + "/karune",
                                            "--measure-startup"};
  const std::vector<std::string> minimal = {self, "--minimal-window"};
  std::vector<double> ours, theirs;
  for (auto _ : state) {
    // One unmeasured start of each first, so that both find their libraries cached.
    TimeToShown(program);
    TimeToShown(minimal);
    for (int i = 0; i < kRounds; ++i) {
      const double a = TimeToShown(program);
      const double b = TimeToShown(minimal);
      if (a < 0 || b < 0) {
        state.SkipWithError("a window did not come up");
        return;
      }
      ours.push_back(a);
      theirs.push_back(b);
    }
    state.SetIterationTime(Median(ours) / 1000.0);
  }
  const double a = Median(ours), b = Median(theirs);
  state.counters["karune_ms"] = a;
  state.counters["minimal_ms"] = b;
  state.counters["ratio"] = a / b;
  char note[128];
  std::snprintf(note, sizeof note, "(karune %.1f ms, minimal Qt window %.1f ms, median of %d)", a,
                b, kRounds);
  karune::bench::Later(
      {"start-up to window shown, karune / minimal Qt window", a / b, "", false, kGoal, 2, note});
}
BENCHMARK(BM_StartupToShownWindow)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--minimal-window") == 0) return MinimalWindow(argc, argv);
  // Both windows come up the same way; without a display, offscreen.
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  return karune::bench::RunAll(argc, argv);
}
