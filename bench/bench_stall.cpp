// The longest stall of the window's thread: a 1 ms timer runs beside the
// main window and its dialogs while they connect, host, add computer
// players, play a game with chat and close mid-game. Any wait on the
// network, another thread or a timer on that thread shows as a late firing.
#include <netdb.h>
#include <stdlib.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "dialogs/GameDialogs.h"
#include "net/Connector.h"
#include "table/Mainunit.h"

using namespace karune;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double GoalMs = 16;

// How late the 1 ms timer fires, at worst, since the last Reset.
class StallMeter {
 public:
  StallMeter() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const Clock::time_point now = Clock::now();
      const double late = std::chrono::duration<double, std::milli>(now - last_).count() - 1.0;
      if (late > worst_) worst_ = late;
      last_ = now;
      ++firings_;
    });
    timer_.start();
  }
  void Reset() {
    last_ = Clock::now();
    worst_ = 0;
    firings_ = 0;
  }
  double worst() const { return worst_; }
  long firings() const { return firings_; }

 private:
  QTimer timer_;
  Clock::time_point last_ = Clock::now();
  double worst_ = 0;
  long firings_ = 0;
};

// Runs the event loop until the condition holds or the time is up; true if
// it held. The thread never sleeps: the loop wakes for the checks.
bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  if (done()) return true;
  QEventLoop loop;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  check.start(5);
  QTimer::singleShot(limit, &loop, &QEventLoop::quit);
  loop.exec();
  return done();
}

void RunFor(std::chrono::milliseconds time) {
  RunUntil([] { return false; }, time);
}

// A lookup that never answers until let go.
std::mutex lookupMutex;
std::condition_variable lookupReleased;
bool lookupOpen = false;
std::atomic<int> lookupsInside{0};

int BlockingLookup(const char*, const char*, const addrinfo*, addrinfo** result) {
  ++lookupsInside;
  {
    std::unique_lock<std::mutex> lock(lookupMutex);
    lookupReleased.wait(lock, [] { return lookupOpen; });
  }
  *result = nullptr;
  --lookupsInside;
  return EAI_AGAIN;
}

void ReleaseLookups() {
  {
    std::lock_guard<std::mutex> lock(lookupMutex);
    lookupOpen = true;
  }
  lookupReleased.notify_all();
}

struct Bench {
  StallMeter meter;
  std::string dir;
  std::unique_ptr<TForm1> form;
  std::unique_ptr<GameDialogs> dialogs;
  std::string recordPath;  // the record of the game played with chat

  // "stall <scenario>: 3.2 ms (goal <= 16 ms) ok"; one that did not finish
  // is never ok, whatever it measured until then.
  void Report(const char* scenario, bool finished) {
    const bool met = finished && meter.worst() <= GoalMs;
    std::printf("stall %s: %.1f ms%s (goal <= %.0f ms) %s\n", scenario, meter.worst(),
                finished ? "" : " (did not finish)", GoalMs, met ? "ok" : "MISSED");
    std::fflush(stdout);
  }

  TForm4& select() { return *dialogs->form4; }
  size_t HostUsers() const { return form->HostUsers().size(); }

  // A connect to an address that never answers, until 中止. A lookup that
  // never answers stands in for a host that never answers: both leave the
  // attempt waiting on the other thread, which is what the window must not
  // wait for.
  bool NeverAnswers() {
    SetNameLookupForTests(&BlockingLookup);
    const ConnectError started = form->StartConnection({false, "me", "never.example", "7974"});
    bool ok = started.ok() && form->IsConnecting();
    RunFor(500ms);
    // The attempt waits on the lookup, not on anything of this thread.
    ok = ok && form->IsConnecting() && lookupsInside.load() == 1;
    form->CancelConnection();
    ok = RunUntil([&] { return !form->IsConnecting(); }, 10s) && ok;
    ReleaseLookups();
    RunUntil([] { return lookupsInside.load() == 0; }, 5s);
    SetNameLookupForTests(nullptr);
    return ok && !form->IsConnected();
  }

  bool StartHost() {
    if (!form->StartConnection({true, "host", "", "0"}).ok()) return false;
    return RunUntil([&] { return form->IsConnected() && HostUsers() == 1; }, 10s);
  }

  // Opened as the start command opens it; each click starts a computer
  // player on its own thread.
  bool AddComputers(size_t listed) {
    if (form->menuState() == MenuState::HostIdle) form->MENU_STARTClick();
    if (form->menuState() != MenuState::HostSelecting) return false;
    while (HostUsers() < listed && select().computers().size() + 1 < listed) {
      select().Button6Click();
    }
    return RunUntil([&] { return select().pendingComputers() == 0 && HostUsers() == listed; }, 20s);
  }

  bool StartGame() {
    select().Button4Click();
    return RunUntil([&] { return form->game.gameRunning.load() != 0; }, 10s);
  }

  bool PlayWithChat() {
    form->SetAutoPlayDelay(50ms);
    form->SetAutoPlay(true);
    const size_t before = form->SessionGames().size();
    if (!StartGame()) return false;
    auto* edit = form->findChild<QLineEdit*>(QStringLiteral("Edit6"));
    if (!edit) return false;
    int said = 0;
    QTimer chat;
    QObject::connect(&chat, &QTimer::timeout, [&] {
      edit->setText(QStringLiteral("line %1").arg(++said));
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QCoreApplication::sendEvent(edit, &press);
    });
    chat.start(500);
    const bool ended = RunUntil([&] { return form->SessionGames().size() > before; }, 120s);
    chat.stop();
    form->SetAutoPlay(false);
    recordPath = form->connection()->recorder().lastWritten();
    return ended && said > 0;
  }

  bool CloseMidGame() {
    // The last game's end may still be showing.
    if (!RunUntil([&] { return form->menuState() == MenuState::HostIdle; }, 30s)) return false;
    form->SetAutoPlay(true);
    form->MENU_STARTClick();
    if (form->menuState() != MenuState::HostSelecting || !StartGame()) return false;
    int lines = 0;
    form->afterGameLine = [&](char) { ++lines; };
    const bool moved = RunUntil([&] { return lines >= 10; }, 30s);
    form->afterGameLine = nullptr;
    form->close();
    RunFor(1s);
    return moved && !form->isVisible();
  }

  // The record of the game played, stepped through as a user clicks: one
  // line a click, back, to either end, then at the game's pace.
  bool StepThroughRecord() {
    if (recordPath.empty()) return false;
    form->MENU_DISCONNECTClick();
    if (!RunUntil([&] { return !form->IsConnected(); }, 10s)) return false;
    form->show();
    if (!dialogs->OpenReplay(QString::fromStdString(recordPath))) return false;
    ReplayViewer& v = *dialogs->replay;
    const auto click = [&](void (ReplayViewer::*step)()) {
      (v.*step)();
      RunFor(20ms);
    };
    for (int n = 0; n < v.lineCount(); ++n) click(&ReplayViewer::Forward);
    for (int n = 0; n < 10; ++n) click(&ReplayViewer::Back);
    click(&ReplayViewer::ToStart);
    click(&ReplayViewer::ToEnd);
    click(&ReplayViewer::ToStart);
    v.Play();
    RunFor(3s);
    v.Stop();
    const bool stepped = v.position() > 0;
    v.close();
    RunFor(100ms);
    return stepped && !form->replaying();
  }

  int Run() {
    char tmpl[] = "/tmp/karune-stall-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    dir = tmpl;
    // The games' records go into the run's own folder, not the user's.
    setenv("XDG_DATA_HOME", tmpl, 1);
    form = std::make_unique<TForm1>();
    form->SetSoundSource([] {
      SoundSettings s;
      s.enabled = false;
      return s;
    });
    dialogs = std::make_unique<GameDialogs>(*form, SettingsFile(dir + "/karune.INI", dir + "/"));
    // Nobody is there to answer a question or close a message.
    form->confirmSettings = {false, false, false, false};
    const auto toStderr = [](const QString& m) {
      std::fprintf(stderr, "message: %s\n", m.toUtf8().constData());
    };
    dialogs->form2->showMessage = toStderr;
    dialogs->form4->showMessage = toStderr;
    dialogs->showMessage = toStderr;
    form->show();
    // The first paint makes the card set; that is the start, not a scenario.
    RunFor(300ms);

    // Each scenario needs the one before it: a step that did not finish
    // leaves the rest unmeasured.
    const std::pair<const char*, std::function<bool()>> scenarios[] = {
        {"connect that never answers, until cancelled", [&] { return NeverAnswers(); }},
        {"starting a host", [&] { return StartHost(); }},
        {"adding three computer players", [&] { return AddComputers(4); }},
        {"6-seat game at the real pace with chat",
         [&] { return AddComputers(6) && PlayWithChat(); }},
        {"closing the window mid-game", [&] { return CloseMidGame(); }},
        {"stepping through a game record", [&] { return StepThroughRecord(); }},
    };
    bool going = true;
    for (const auto& [name, run] : scenarios) {
      if (!going) {
        std::printf("stall %s: not run\n", name);
        continue;
      }
      meter.Reset();
      const Clock::time_point start = Clock::now();
      going = run();
      Report(name, going);
      // How long it ran and how often the timer came, so that a figure from
      // a timer that hardly ran is seen for what it is.
      std::fprintf(stderr, "  %.1f s, %ld firings\n",
                   std::chrono::duration<double>(Clock::now() - start).count(), meter.firings());
    }
    dialogs.reset();
    form.reset();
    QDir(QString::fromStdString(dir)).removeRecursively();
    return 0;
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Offscreen unless told otherwise: `make bench` sets it too.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  // Closing the window mid-game is a scenario, not the end of the run.
  app.setQuitOnLastWindowClosed(false);
  Bench b;
  return b.Run();
}
