// karune-bot: a headless computer player, or a headless host that seats
// players and runs games. One line per finished game on standard output.
#include <sys/resource.h>

#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bot/Bot.h"
#include "bot/StandIns.h"
#include "bot/Text.h"
#include "client/Guesunit.h"
#include "client/Record.h"
#include "handover/MainThread.h"
#include "net/Connector.h"
#include "net/Discovery.h"
#include "net/Sjis.h"
#include "settings/Confunit.h"
#include "text/Texts.h"

namespace {

using karune::bot::BotSettings;
namespace says = karune::text::bot;

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;
// Reached in connect mode only; a host that ends, even early, leaves main with another status.
constexpr int ExitHostLost = 3;
constexpr int MaxStandInSeconds = 86400;

// Not a printf format, although it holds one %s: Usage() replaces that by hand and main prints the
// result with fputs, so a percent sign added after it needs no doubling.
constexpr char kUsage[] =
    "Usage:\n"
    "  karune-bot --connect ADDRESS [--port P] --handle H [--strategy S] [--games N]\n"
    "  karune-bot --serve [--port P] --handle H --start A,B,C[,...] [--games N] [--strategy S]\n"
    "             [--stand-in SECONDS|off]\n"
    "  karune-bot --replay FILE\n"
    "\n"
    "Plays Sevens as a computer player. With --connect it logs in to a host, plays\n"
    "its seat whenever it is its turn and watches otherwise; it leaves after N\n"
    "finished games, or when the connection ends. With --serve it is the host: it\n"
    "waits until every handle of --start is logged in, starts a game with those\n"
    "players (3 to 6; its own handle may be one of them), starts the next after\n"
    "each end until N games (default 1) are played, then closes every connection.\n"
    "When a seated player's connection ends mid-game, the host waits the\n"
    "--stand-in grace and then lets a computer player (the smart strategy) take\n"
    "the seat under the same handle; it says so in chat, and a login with that\n"
    "handle takes the seat back. It leaves when the game ends.\n"
    "\n"
    "Each finished game prints one line:\n"
    "  game N: HANDLE=SCORE ... digest=HEX\n"
    "With --replay it plays a game record through without any connection and\n"
    "prints the line the copy that kept it printed; it fails when the record\n"
    "ends in another state than the one it names.\n"
    "\n"
    "Options:\n"
    "  --port P        TCP port (default %s; with --serve, 0 takes a free one)\n"
    "  --handle H      the handle to log in with (at most 31 bytes in Shift-JIS)\n"
    "  --strategy S    smart (default) or random\n"
    "  --games N       games to play; a client leaves after N, by default it stays\n"
    "  --seed N        seed of the deals and the moves (default: from the clock)\n"
    "  --think N       smart: deals looked at per candidate move (default 96; 0: none)\n"
    "  --pace P        off (default) or real: keep the game's animation pauses\n"
    "  --log           lobby lines on standard error as they come: 'L HANDLE' (logged\n"
    "                  in), 'O HANDLE' (left), 'C TEXT' (chat)\n"
    "  --stand-in S    --serve: seconds before a computer player takes a missing\n"
    "                  player's seat (default 20; 0: at once; off: the game waits)\n"
    "  --help          this text\n"
    "\n"
    "Exit status: 0 done, 1 the connection failed or the handle was refused\n"
    "(--replay: the record cannot be read or its replay ends elsewhere),\n"
    "2 bad arguments, 3 (--connect) the host was lost before --games N were seen:\n"
    "it closed the connection (its user left, or it finished its games) or the\n"
    "link to it failed; one line on standard error says which.\n";

std::string Usage() {
  // Only the first %s is replaced. It has to stay in the text: without it find returns npos and
  // replace throws std::out_of_range.
  std::string text = kUsage;
  text.replace(text.find("%s"), 2, karune::DefaultPortText);
  return text;
}

// Written by the signal handler and polled by main, hence volatile and sig_atomic_t. It never goes
// back to 0.
volatile std::sig_atomic_t interrupted = 0;
// Fired with the flag, so that a connect under way gives up at once instead
// of keeping the program past its SIGTERM. Set before the handler is.
karune::CancelSignal* processCancel = nullptr;
void OnSignal(int) {
  // The flag goes first, so that when the cancel makes a connect in bot.Start fail, main already
  // finds interrupted set and reports a stop instead of a connection error.
  interrupted = 1;
  if (processCancel != nullptr) processCancel->Cancel();
}

std::string Terminal(std::string_view sjis) {
  // Text that does not convert is printed with its bytes unchanged, so that a result or chat line
  // is never lost to a bad character.
  if (auto u = karune::bot::SjisToUtf8(sjis)) return *u;
  return std::string(sjis);
}

// A text of the catalogue in the terminal's language.
std::string Say(const karune::text::Text& t, std::initializer_list<std::string_view> args = {}) {
  return karune::text::Format(t, karune::text::TerminalLanguage(), args);
}

// Thrown by Parse and its helpers and caught once in main, which prints the message with the hint
// to --help and exits with ExitUsage.
struct UsageError {
  std::string message;
};

std::optional<long long> Number(std::string_view text) {
  // Twelve digits at most keep v below 10^12, so the sum below cannot overflow a long long. Signs,
  // spaces and an empty text give nullopt; the callers check their own ranges.
  if (text.empty() || text.size() > 12) return std::nullopt;
  long long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // For "42": 0 * 10 + 4 = 4, then 4 * 10 + 2 = 42. Leading zeros are accepted, so "007" is 7.
    v = v * 10 + (c - '0');
  }
  return v;
}

// The option a refusal of the connection check is about.
const char* OptionOf(karune::ConnectError::Code code) {
  using E = karune::ConnectError;
  switch (code) {
    case E::HandleEmpty:
    case E::HandleNotSjis:
    case E::HandleTooLong:
      return "--handle";
    case E::AddressEmpty:
    case E::AddressNotSjis:
    case E::AddressTooLong:
      return "--connect";
    default:
      // Every code not listed above is blamed on the port, so a new code about the handle or the
      // address needs its own case.
      return "--port";
  }
}

UsageError Refusal(const karune::ConnectError& e, const char* option) {
  return UsageError{std::string(option) + ": " + karune::ConnectMessage(e)};
}

std::string Handle(std::string_view utf8, const char* option) {
  // When the text has no Shift-JIS form, the original bytes stand in and CheckHandle is told so by
  // its second argument; the refusal then comes from the same check as for other handles. The
  // option is passed in because names from --start also come through here.
  const auto sjis = karune::bot::Utf8ToSjis(utf8);
  const std::string handle = sjis ? *sjis : std::string(utf8);
  const karune::ConnectError e = karune::CheckHandle(handle, !sjis);
  if (!e.ok()) throw Refusal(e, option);
  return handle;
}

// What Parse hands to main. With help or replay set Parse has returned early, and the other fields
// are not validated settings.
struct Options {
  BotSettings bot;
  bool help = false;
  bool log = false;
  std::optional<std::string> replay;
  // --serve: the stand-ins' grace; none when off.
  std::optional<std::chrono::milliseconds> standIn = std::chrono::seconds(20);
};

Options Parse(int argc, char** argv) {
  // Works in two passes: the loop only collects the raw text of each option, and the checks follow
  // once all are known. So the order of options on the command line does not matter, and a check
  // may depend on another option.
  Options o;
  BotSettings& b = o.bot;
  std::optional<std::string> connect, handle, port, start, games, strategy, seed, think, pace,
      standIn;
  bool serve = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Ends the parse at once, so nothing after --help is checked; a bad argument before it has
    // already thrown.
    if (arg == "--help" || arg == "-h") {
      o.help = true;
      return o;
    }
    // Switches without a value are compared whole. "--serve=1" does not match here, finds no slot
    // below either, and is refused as unknown.
    if (arg == "--serve") {
      serve = true;
      continue;
    }
    if (arg == "--log") {
      o.log = true;
      continue;
    }
    std::string_view name = arg, value;
    bool inlineValue = false;
    // "--port=80" splits into "--port" and "80". Only the first '=' counts, so a value may contain
    // more of them, and "--port=" gives an empty value instead of taking the next argument.
    if (const size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      inlineValue = true;
    }
    std::optional<std::string>* slot = nullptr;
    if (name == "--connect")
      slot = &connect;
    else if (name == "--handle")
      slot = &handle;
    else if (name == "--port")
      slot = &port;
    else if (name == "--start")
      slot = &start;
    else if (name == "--games")
      slot = &games;
    else if (name == "--strategy")
      slot = &strategy;
    else if (name == "--seed")
      slot = &seed;
    else if (name == "--think")
      slot = &think;
    else if (name == "--pace")
      slot = &pace;
    else if (name == "--stand-in")
      slot = &standIn;
    else if (name == "--replay")
      slot = &o.replay;
    else
      throw UsageError{Say(says::UnknownArgument, {arg})};
    if (!inlineValue) {
      if (i + 1 >= argc) throw UsageError{Say(says::NeedsValue, {name})};
      // The next argument is taken whatever it looks like: in "--handle --log" the handle is
      // "--log".
      value = argv[++i];
    }
    // Tests for presence and not for text, so an option given once with an empty value still
    // counts as given.
    if (slot->has_value()) throw UsageError{Say(says::GivenTwice, {name})};
    *slot = std::string(value);
  }

  if (o.replay) {
    if (serve || connect || handle || port || start || games || strategy || seed || think || pace ||
        o.log || standIn)
      throw UsageError{Say(says::ReplayAlone)};
    return o;
  }
  // Equal means both or neither: exactly one of --serve and --connect must be there.
  if (serve == connect.has_value()) throw UsageError{Say(says::ConnectOrServe)};
  if (!handle) throw UsageError{Say(says::HandleRequired)};
  // Through the same check as the connection dialog's fields.
  b.connect.hostMode = serve;
  // As in Handle, text that does not convert is kept as it is and flagged in unwritable, so that
  // the check below can refuse it with the fitting code.
  const auto handleSjis = karune::bot::Utf8ToSjis(*handle);
  b.connect.handle = handleSjis ? *handleSjis : *handle;
  karune::UnwritableText unwritable{!handleSjis, false};
  if (connect) {
    const auto addressSjis = karune::bot::Utf8ToSjis(*connect);
    b.connect.address = addressSjis ? *addressSjis : *connect;
    unwritable.address = !addressSjis;
  }
  b.connect.portText = port ? *port : std::string(karune::DefaultPortText);
  int portNumber = 0;
  const karune::ConnectError check =
      karune::CheckConnectSettings(b.connect, unwritable, &portNumber);
  if (!check.ok()) throw Refusal(check, OptionOf(check.code));
  // The port is stored again as the number the check read, so that later users see one plain
  // decimal form.
  b.connect.portText = std::to_string(portNumber);

  if (serve) {
    if (!start) throw UsageError{Say(says::ServeNeedsStart)};
    std::string_view rest = *start;
    // "A,B,C" gives A, then B, then C, the last when no comma is found and substr takes the rest.
    // An empty piece, as after a trailing comma, is not skipped but goes through Handle like any
    // other name.
    for (;;) {
      const size_t comma = rest.find(',');
      b.start.push_back(Handle(rest.substr(0, comma), "--start"));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    if (b.start.size() < static_cast<size_t>(karune::MinSeats) ||
        b.start.size() > static_cast<size_t>(karune::MaxSeats)) {
      throw UsageError{Say(says::StartCount, {std::to_string(b.start.size())})};
    }
    // Compares the converted handles, the form in which they are stored in b.start. Quadratic, but
    // the count was limited just above.
    for (size_t i = 0; i < b.start.size(); ++i) {
      for (size_t j = i + 1; j < b.start.size(); ++j) {
        if (b.start[i] == b.start[j])
          throw UsageError{Say(says::StartTwice, {Terminal(b.start[i])})};
      }
    }
    // The default for a host; it must come before the --games check below, which overwrites it.
    b.games = 1;
  } else if (start) {
    throw UsageError{Say(says::StartServeOnly)};
  } else if (standIn) {
    throw UsageError{Say(says::StandInServeOnly)};
  }
  // Past the branches above, standIn can only be set together with --serve. "off" empties
  // o.standIn, which is different from a grace of 0 seconds.
  if (standIn) {
    // Read as the settings file's grace is, with a longer limit.
    const auto grace = karune::ReadStandIn(*standIn, MaxStandInSeconds);
    if (!grace)
      throw UsageError{Say(says::StandInValue, {std::to_string(MaxStandInSeconds), *standIn})};
    if (grace->on)
      o.standIn = std::chrono::seconds(grace->seconds);
    else
      o.standIn.reset();
  }
  if (games) {
    const auto n = Number(*games);
    // The upper limit also keeps the cast to int within range; 0 is refused, since leaving the
    // option out is the way to set no count.
    if (!n || *n < 1 || *n > 1000000000) throw UsageError{Say(says::GamesValue, {*games})};
    b.games = static_cast<int>(*n);
  }
  if (strategy) {
    const auto s = karune::bot::ParseStrategy(*strategy);
    if (!s) throw UsageError{Say(says::StrategyValue, {*strategy})};
    b.strategy = *s;
  }
  if (seed) {
    const auto n = Number(*seed);
    // The largest value is 2^32 - 1, so the cast to uint32_t loses nothing and the seed used is
    // the one typed.
    if (!n || *n > 0xffffffffLL) throw UsageError{Say(says::SeedValue, {*seed})};
    b.seed = static_cast<uint32_t>(*n);
  } else {
    b.seed = std::random_device{}();
  }
  if (think) {
    const auto n = Number(*think);
    if (!n || *n > 100000) throw UsageError{Say(says::ThinkValue, {*think})};
    b.smart.samples = static_cast<int>(*n);
  }
  if (pace) {
    if (*pace != "off" && *pace != "real") throw UsageError{Say(says::PaceValue, {*pace})};
    b.pacedReal = *pace == "real";
  }
  return o;
}

// Plays a record through headlessly: the result line, and whether the
// record's own digest is where the replay ends.
int Replay(const std::string& path) {
  std::string error;
  const std::optional<karune::GameRecord> record = karune::ReadRecordFile(path, error);
  if (!record) {
    std::fprintf(stderr, "karune-bot: %s\n", error.c_str());
    return ExitFailed;
  }
  karune::NullPresentation view;
  karune::GameState game(view);
  std::string result;
  // Set before the replay runs, since the game's end is reported during ReplayRecord. The lambda
  // refers to locals of this function, which outlive that call.
  game.onGameEnd = [&](const karune::GameState& g) {
    result = karune::bot::ResultLine(record->number, g);
  };
  const karune::ReplayOutcome outcome = karune::ReplayRecord(*record, game);
  // Without an end the callback has not supplied the final line, so it is made from the state
  // where the replay stopped.
  if (!outcome.ended) result = karune::bot::ResultLine(record->number, game);
  std::printf("%s\n", Terminal(result).c_str());
  // Checked before the digest: when one side finished and the other did not, that is the more
  // telling message.
  if (record->finished != outcome.ended) {
    std::fprintf(
        stderr, "karune-bot: %s\n",
        Say(record->finished ? says::RecordEndedReplayNot : says::RecordCutReplayEnded).c_str());
    return ExitFailed;
  }
  if (outcome.digest != record->digest) {
    // Sixteen hex digits for 64 bits, plus the closing NUL.
    char replayed[17], recorded[17];
    std::snprintf(replayed, sizeof replayed, "%016" PRIx64, outcome.digest);
    std::snprintf(recorded, sizeof recorded, "%016" PRIx64, record->digest);
    std::fprintf(stderr, "karune-bot: %s\n", Say(says::ReplayDigest, {replayed, recorded}).c_str());
    return ExitFailed;
  }
  // A record cut short whose replay stops in the same state is a success; the note goes to
  // standard error and leaves the result line alone on standard output.
  if (!record->finished) std::fprintf(stderr, "karune-bot: %s\n", Say(says::GameCutShort).c_str());
  return ExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  try {
    options = Parse(argc, argv);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "karune-bot: %s\n%s\n", e.message.c_str(), Say(says::TryHelp).c_str());
    return ExitUsage;
  }
  if (options.help) {
    std::fputs(Usage().c_str(), stdout);
    return ExitOk;
  }
  if (options.replay) return Replay(*options.replay);
  const BotSettings& settings = options.bot;

  processCancel = &karune::ProcessCancel();
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  if (settings.connect.hostMode) {
    // A host under a storm of connections needs every descriptor it may have.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
      // Raising the soft limit up to the hard one needs no privilege. A failure is ignored and the
      // host runs with the limit it has.
      files.rlim_cur = files.rlim_max;
      setrlimit(RLIMIT_NOFILE, &files);
    }
  }

  // Declared before standIns and bot, which are both built on it, so that it is destroyed after
  // them.
  karune::QueueMainThread main;
  // Before the player, so that they go after it: the host closes their
  // connections, then they are joined.
  BotSettings standInBase;
  standInBase.strategy = karune::bot::Strategy::Smart;
  standInBase.smart = settings.smart;
  standInBase.seed = settings.seed ^ 0x5a5a5a5au;
  standInBase.pacedReal = settings.pacedReal;
  karune::bot::StandIns standIns(main, standInBase);
  karune::bot::BotPlayer bot(main, settings);
  if (settings.connect.hostMode) {
    // Installed before bot.Start, so the hooks are in place before the connection can use them.
    bot.connection().standIns =
        standIns.Hooks(bot.connection(), options.standIn,
                       [](const std::string& handle, int, bool seated, bool returned) {
                         const std::string who = Terminal(handle);
                         // seated is tested first; returned only tells the two ways of leaving
                         // apart.
                         const karune::text::Text& line = seated     ? says::StandInSeated
                                                          : returned ? says::StandInLeftPlayerBack
                                                                     : says::StandInLeftDone;
                         std::fprintf(stderr, "karune-bot: %s\n", Say(line, {who}).c_str());
                       });
  }
  bot.onResult = [](const std::string& line) {
    std::printf("%s\n", Terminal(line).c_str());
    // Into a pipe or file standard output is buffered in blocks; the flush lets a reader see each
    // game as it finishes.
    std::fflush(stdout);
  };
  if (options.log) {
    bot.onLobbyLine = [](char kind, std::string_view text) {
      std::fprintf(stderr, "karune-bot: %c %s\n", kind, Terminal(text).c_str());
    };
  }
  // Whether the connection ended in the middle of a game.
  bool inGame = false;
  // Refreshed after every game line, so when the connection ends inGame still holds the state
  // after the last one. The final messages depend on it.
  bot.afterGameLine = [&](char) { inGame = bot.game().gameRunning.load() != 0; };

  std::string error;
  if (bot.Start(error) != 0) {
    // The connect gave up because of the signal, not the host.
    if (interrupted) {
      std::fprintf(stderr, "karune-bot: %s\n", Say(says::Stopped, {"0"}).c_str());
      return ExitFailed;
    }
    std::fprintf(stderr, "karune-bot: %s\n", error.c_str());
    return ExitFailed;
  }
  bool leaving = false;
  // True from the start for a client, which therefore never prints the listening line or announces
  // itself on the LAN.
  bool announced = !settings.connect.hostMode;
  std::optional<karune::LanAnnouncer> lan;  // the host on the LAN, while it runs
  // All work of the bot on this thread happens in this loop. Each round runs queued work, then
  // what has fallen due, and then looks at the signal flag, so a signal is acted on between
  // rounds.
  while (!bot.done()) {
    main.ProcessPending(bot.NextWait(std::chrono::milliseconds(50)));
    bot.RunDue();
    // Once the host's own login is through: from then on its handle is taken.
    if (!announced && bot.synced()) {
      announced = true;
      std::fprintf(stderr, "karune-bot: %s\n",
                   Say(says::ListeningOnPort, {std::to_string(bot.connection().port())}).c_str());
      // The port comes from the connection and not from the settings, since --port 0 lets the
      // system choose one. As lan is declared after bot, it is destroyed first.
      lan.emplace(karune::sjis::ToUtf8Marking(settings.connect.handle), bot.connection().port());
    }
    if (interrupted && !leaving) {
      // Leave is called once, however many signals arrive; the loop then goes on until the bot
      // reports done.
      leaving = true;
      bot.Leave();
    }
  }
  // From here the first matching reason decides the exit status. An interrupted run skips this
  // one, so that a start cut off by the signal is not reported as a failure of its own.
  if (!bot.startError().empty() && !interrupted) {
    std::fprintf(stderr, "karune-bot: %s\n", bot.startError().c_str());
    return ExitFailed;
  }
  if (bot.loginRefused()) {
    std::fprintf(stderr, "karune-bot: %s\n",
                 karune::HandleTakenMessage(settings.connect.handle).c_str());
    return ExitFailed;
  }
  if (interrupted) {
    std::fprintf(stderr, "karune-bot: %s\n",
                 Say(says::Stopped, {std::to_string(bot.gamesSeen())}).c_str());
    return ExitFailed;
  }
  const bool enough = settings.games > 0 && bot.gamesSeen() >= settings.games;
  // A client that has seen its games exits with 0 however the connection ended; only one that is
  // still short of them, or had no count, goes on to the cause.
  if (!settings.connect.hostMode && !enough) {
    const int seen = bot.gamesSeen();
    switch (bot.connection().endCause()) {
      case karune::EndCause::HostClosed:
        std::fprintf(stderr, "karune-bot: %s\n",
                     inGame ? Say(says::HostLeftMidGame, {std::to_string(seen + 1)}).c_str()
                            : Say(says::HostFinished, {std::to_string(seen)}).c_str());
        return ExitHostLost;
      case karune::EndCause::LinkLost:
        std::fprintf(
            stderr, "karune-bot: %s\n",
            Say(inGame ? says::LinkLostMidGame : says::LinkLost, {std::to_string(seen)}).c_str());
        return ExitHostLost;
      // Any other cause of the end is no lost host and falls through to ExitOk.
      default:
        break;
    }
  }
  return ExitOk;
}
