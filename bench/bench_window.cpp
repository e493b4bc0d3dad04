// Start-up of the desktop program: from process start to the main window
// painted, against a Qt Widgets window that lays out the program's Japanese
// font and captions (the goal), and against the smallest Qt window (for
// comparison), all measured the same way in the same run, in turns so that
// all see the same machine.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Main.h"
#include "table/QtText.h"

extern char** environ;

namespace {

constexpr double kGoal = 1.15;
constexpr int kRounds = 21;

// Shows the window and quits once it is painted, reporting it the way the
// program's --measure-startup does.
int ShowUntilPainted(QApplication& app, QWidget& w) {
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

// The smallest comparison: a QApplication and one widget of the same size.
int MinimalWindow(int argc, char** argv) {
  QApplication app(argc, argv);
  QLabel w(QStringLiteral("minimal"));
  w.resize(640, 460);
  return ShowUntilPainted(app, w);
}

// The work the window cannot leave out: the program's Japanese font, chosen
// as the program chooses it, laid out with its captions at the two sizes its
// first window shows (15 px for the window, 12 px for the score fields).
int JapaneseWindow(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget w;
  w.setWindowTitle(QStringLiteral("カルネ"));
  w.setFont(karune::ProportionalFont(15));
  const QFont small = karune::ProportionalFont(12);
  auto* column = new QVBoxLayout(&w);
  for (const QString& caption :
       {QStringLiteral("パス"), QStringLiteral("カード整列"), QStringLiteral("カード模様変更"),
        QStringLiteral("<<< カルネ Ver 1.00 >>>")}) {
    column->addWidget(new QLabel(caption, &w));
    auto* field = new QLineEdit(caption, &w);
    field->setFont(small);
    column->addWidget(field);
  }
  w.resize(640, 460);
  return ShowUntilPainted(app, w);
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
  const std::vector<std::string> japanese = {self, "--japanese-window"};
  const std::vector<std::string> minimal = {self, "--minimal-window"};
  std::vector<double> ours, text, bare;
  for (auto _ : state) {
    // One unmeasured start of each first, so that all find their libraries cached.
    TimeToShown(program);
    TimeToShown(japanese);
    TimeToShown(minimal);
    for (int i = 0; i < kRounds; ++i) {
      const double a = TimeToShown(program);
      const double b = TimeToShown(japanese);
      const double c = TimeToShown(minimal);
      if (a < 0 || b < 0 || c < 0) {
        state.SkipWithError("a window did not come up");
        return;
      }
      ours.push_back(a);
      text.push_back(b);
      bare.push_back(c);
    }
    state.SetIterationTime(Median(ours) / 1000.0);
  }
  const double a = Median(ours), b = Median(text), c = Median(bare);
  state.counters["karune_ms"] = a;
  state.counters["japanese_ms"] = b;
  state.counters["minimal_ms"] = c;
  state.counters["ratio"] = a / b;
  char note[160];
  std::snprintf(note, sizeof note,
                "(karune %.1f ms, Qt window with the Japanese font and captions %.1f ms, median "
                "of %d)",
                a, b, kRounds);
  karune::bench::Later({"start-up to window shown, karune / Qt window with its Japanese text",
                        a / b, "x", false, kGoal, 2, note});
  std::snprintf(note, sizeof note, "(karune %.1f ms, minimal Qt window %.1f ms, median of %d)", a,
                c, kRounds);
  karune::bench::Later(karune::bench::Reference(
      "start-up to window shown, karune / minimal Qt window", a / c, "x", 2, note));
}
BENCHMARK(BM_StartupToShownWindow)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--minimal-window") == 0) return MinimalWindow(argc, argv);
  if (argc > 1 && std::strcmp(argv[1], "--japanese-window") == 0) return JapaneseWindow(argc, argv);
  // Both windows come up the same way; without a display, offscreen.
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  return karune::bench::RunAll(argc, argv);
}
