// The desktop program: the main window with its dialogs; a connection may
// also be started from the command line, without the connection dialog.
#include <QApplication>
#include <QEvent>
#include <QLocale>
#include <QString>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "client/Guesunit.h"
#include "dialogs/Dialogs.h"
#include "settings/Confunit.h"
#include "table/Mainunit.h"
#include "table/MessageBox.h"
#include "table/QtText.h"
#include "table/Translations.h"

#ifndef KARUNE_VERSION
#define KARUNE_VERSION "0"
#endif

namespace {

const char kUsage[] =
    "Usage: karune [--host HANDLE | --join ADDRESS --handle HANDLE] [--port PORT]\n"
    "       karune --help | --version\n"
    "\n"
    "Sevens (七並べ) for three to six players over TCP/IP.\n"
    "\n"
    "  --host HANDLE     start as the host and log in as HANDLE\n"
    "  --join ADDRESS    connect to the host at ADDRESS (a name, an IPv4 or an IPv6 address)\n"
    "  --handle HANDLE   the handle to log in with, for --join\n"
    "  --port PORT       the TCP port (default %s; as the host, 0 takes a free one)\n"
    "  --help            print this text and exit\n"
    "  --version         print the version and exit\n"
    "\n"
    "Without --host or --join the window opens unconnected; File > Connect\n"
    "(F11) starts a connection and keeps its settings in karune.INI. On the\n"
    "host, Game > Start (F3) chooses the players and can add computer\n"
    "players. A start from the command line leaves the settings file as it\n"
    "is. Handles are at most 31 bytes in Shift-JIS.\n";

std::string Usage() {
  std::string text = kUsage;
  text.replace(text.find("%s"), 2, karune::DefaultPortText);
  return text;
}

struct Options {
  bool help = false;
  bool version = false;
  bool measureStartup = false;  // exits once the window is first painted
  bool host = false;
  std::string handle;
  std::string address;
  std::string port = karune::DefaultPortText;
  bool hasHandle = false;
  bool hasAddress = false;
};

// Options of our own start with "--"; Qt's own ("-platform ...") pass.
bool Parse(int argc, char** argv, Options& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        error = a + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    if (a == "--help") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--measure-startup") {
      o.measureStartup = true;
    } else if (a == "--host") {
      if (!value(o.handle)) return false;
      o.host = true;
      o.hasHandle = true;
    } else if (a == "--join") {
      if (!value(o.address)) return false;
      o.hasAddress = true;
    } else if (a == "--handle") {
      if (!value(o.handle)) return false;
      o.hasHandle = true;
    } else if (a == "--port") {
      if (!value(o.port)) return false;
    } else if (a.rfind("--", 0) == 0) {
      error = "unknown option " + a;
      return false;
    }
  }
  if (o.host && o.hasAddress) {
    error = "--host and --join exclude each other";
    return false;
  }
  if (o.hasAddress && !o.hasHandle) {
    error = "--join needs --handle";
    return false;
  }
  if (!o.host && !o.hasAddress && o.hasHandle) {
    error = "--handle goes with --join";
    return false;
  }
  return true;
}

// The layers below speak UTF-8; the terminal may not.
std::string ForTerminal(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()))
      .toLocal8Bit()
      .toStdString();
}

// Runs its work once, just after the first paint of the widget it watches.
class AfterFirstPaint : public QObject {
 public:
  explicit AfterFirstPaint(std::function<void()> work) : work_(std::move(work)) {}
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Paint && work_) {
      QTimer::singleShot(0, qApp, std::move(work_));
      work_ = nullptr;
    }
    return QObject::eventFilter(watched, e);
  }

 private:
  std::function<void()> work_;
};

int Run(int argc, char** argv, const Options& o) {
  karune::ConnectSettings settings;
  const bool connect = o.host || o.hasAddress;
  if (connect) {
    // Handles travel as Shift-JIS: one that cannot be written so is refused
    // rather than sent changed.
    const karune::SjisText handle = karune::ToSjis(QString::fromLocal8Bit(o.handle.c_str()));
    const karune::SjisText address = karune::ToSjis(QString::fromLocal8Bit(o.address.c_str()));
    settings.hostMode = o.host;
    settings.handle = handle.bytes;
    settings.address = address.bytes;
    settings.portText = o.port;
    const karune::ConnectError check =
        karune::CheckConnectSettings(settings, {handle.replaced > 0, address.replaced > 0});
    if (!check.ok()) {
      std::fprintf(stderr, "karune: %s\n", ForTerminal(karune::ConnectMessage(check)).c_str());
      return 2;
    }
  }

  QApplication app(argc, argv);
  const karune::SettingsFile settingsFile = karune::ProgramSettingsFile();
  const karune::Language language =
      karune::ChooseLanguage(settingsFile.LoadLanguage(), QLocale::system());
  const karune::InstalledLanguage translations(language);
  karune::TForm1 form;
  form.SetLanguage(language);
  form.saveLanguage = [&settingsFile](karune::Language chosen) {
    std::string error;
    return settingsFile.SaveLanguage(chosen, error) ? std::string() : settingsFile.path();
  };
  // The dialogs are made, hidden, once the window is up: they would only
  // delay it, and no command can reach them before the event loop runs.
  // Declared after the window so that they go first.
  std::unique_ptr<karune::DialogSet> gameDialogs, infoDialogs;
  AfterFirstPaint makeDialogs([&] {
    gameDialogs = karune::CreateGameDialogs(form);
    infoDialogs = karune::CreateInfoDialogs(form);
  });
  form.installEventFilter(&makeDialogs);
  // For the start-up benchmark: says so on stdout once the window is up, so
  // that the measurer need not wait for the exit, and ends.
  AfterFirstPaint reportShown([] {
    std::fputs("shown\n", stdout);
    std::fflush(stdout);
    QCoreApplication::quit();
  });
  if (o.measureStartup) form.installEventFilter(&reportShown);
  // Connected before the window shows, so that a failed start shows none.
  if (connect) {
    std::string error;
    if (form.ConnectAndWait(settings, error) != 0) {
      std::fprintf(stderr, "karune: %s\n", error.c_str());
      return 1;
    }
    if (o.host) {
      std::printf("karune: hosting on port %d\n", form.HostPort());
      std::fflush(stdout);
    }
  }
  form.show();
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::string error;
  if (!Parse(argc, argv, o, error)) {
    std::fprintf(stderr, "karune: %s\n\n%s", error.c_str(), Usage().c_str());
    return 2;
  }
  // Neither needs a window, nor a display.
  if (o.help) {
    std::fputs(Usage().c_str(), stdout);
    return 0;
  }
  if (o.version) {
    std::printf("karune %s (カルネ Ver 1.00)\n", KARUNE_VERSION);
    return 0;
  }
  try {
    return Run(argc, argv, o);
  } catch (const std::exception& e) {
    // What escapes start-up or the loop is shown, as the platform would.
    if (QApplication::instance()) {
      karune::ShowCritical(nullptr, QCoreApplication::translate("main", "カルネ"),
                           QString::fromLocal8Bit(e.what()));
    }
    std::fprintf(stderr, "karune: %s\n", e.what());
    return 1;
  }
}
