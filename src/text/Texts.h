// The texts users read outside the window's own widgets: each one once, in
// Japanese (UTF-8, placeholders %1 %2 as Qt writes them), under the context
// the translation file files it in. The window looks them up through Qt's
// translator; the layers without Qt and karune-bot through Translate, whose
// English is the same translation file's, built into the program. No Qt here.
#pragma once

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "text/Language.h"

namespace karune::text {

struct Text {
  const char* context;
  const char* source;  // Japanese, UTF-8
};

// Marks a text for lupdate, which takes it as QT_TRANSLATE_NOOP
// (-tr-function-alias QT_TRANSLATE_NOOP+=KARUNE_TEXT).
#define KARUNE_TEXT(context, source) \
  ::karune::text::Text {             \
    context, source                  \
  }

// Why a connection cannot start, and the host's refusal of a handle.
namespace connect {
inline constexpr Text HandleEmpty = KARUNE_TEXT("ConnectError", "ハンドル名を入れてください。");
inline constexpr Text HandleNotSjis = KARUNE_TEXT(
    "ConnectError",
    "ハンドル名に Shift-JIS で表せない文字が入っています。ほかの文字に変えてください。");
inline constexpr Text HandleForbiddenText =
    KARUNE_TEXT("ConnectError", "ハンドル名に制御文字や「> 」は使えません。");
// %1 half-width, %2 full-width characters
inline constexpr Text HandleTooLong = KARUNE_TEXT(
    "ConnectError", "ハンドル名が長すぎます。半角 %1 文字（全角 %2 文字）までにしてください。");
inline constexpr Text AddressEmpty =
    KARUNE_TEXT("ConnectError", "サーバーアドレスを入れてください。");
inline constexpr Text AddressNotSjis =
    KARUNE_TEXT("ConnectError", "サーバーアドレスに Shift-JIS で表せない文字が入っています。");
inline constexpr Text AddressTooLong =
    KARUNE_TEXT("ConnectError", "サーバーアドレスが長すぎます。半角 %1 文字までにしてください。");
inline constexpr Text PortNotNumber = KARUNE_TEXT("ConnectError", "'%1' は数値ではありません");
inline constexpr Text PortOutOfRange =
    KARUNE_TEXT("ConnectError", "接続ポートには 1 から 65535 までの数を入れてください。");
inline constexpr Text NoNetwork =
    KARUNE_TEXT("ConnectError", "ネットワークを使う準備ができませんでした。");
inline constexpr Text AlreadyConnected =
    KARUNE_TEXT("ConnectError", "すでに接続しています。切断してから接続してください。");
inline constexpr Text CannotListen =
    KARUNE_TEXT("ConnectError",
                "ポート %1 でサーバーを起動できませんでした。"
                "ほかのプログラムがこのポートを使っていないか確かめてください。");
inline constexpr Text OwnHostUnreachable =
    KARUNE_TEXT("ConnectError", "ポート %1 で起動したサーバーに接続できませんでした。");
// %1 the address, %2 the port
inline constexpr Text HostUnreachable =
    KARUNE_TEXT("ConnectError",
                "%1 のポート %2 に接続できませんでした。"
                "アドレスとポートが正しいか、サーバーが起動しているか確かめてください。");
inline constexpr Text NameUnknown = KARUNE_TEXT(
    "ConnectError", "%1 というホスト名が見つかりません。アドレスの綴りを確かめてください。");
inline constexpr Text HostRefused =
    KARUNE_TEXT("ConnectError",
                "%1 のポート %2 には接続を受け付けるサーバーがありません。"
                "ホストがサーバーを起動しているか、ポート番号が合っているか確かめてください。");
// %3 the seconds waited
inline constexpr Text HostTimedOut =
    KARUNE_TEXT("ConnectError",
                "%1 のポート %2 から %3 秒のうちに応答がありませんでした。"
                "ホストのファイアウォールかルーターがこのポートを通していないかもしれません。"
                "ホストにポートの開放を頼んでください。");
inline constexpr Text NetworkUnreachable =
    KARUNE_TEXT("ConnectError",
                "%1 へのネットワークに届きません。"
                "このコンピューターがネットワークにつながっているか確かめてください。");
inline constexpr Text Cancelled = KARUNE_TEXT("ConnectError", "接続を中止しました。");
inline constexpr Text HandleTaken = KARUNE_TEXT(
    "ConnectError", "ハンドル名「%1」はほかの人が使っています。別のハンドル名で接続してください。");
}  // namespace connect

// What karune-bot says on its standard error, after "karune-bot: ".
namespace bot {
inline constexpr Text UnknownArgument = KARUNE_TEXT("karune-bot", "引数 '%1' は使えません");
// %1 an option
inline constexpr Text NeedsValue = KARUNE_TEXT("karune-bot", "%1 には値が要ります");
inline constexpr Text GivenTwice = KARUNE_TEXT("karune-bot", "%1 が 2 回指定されています");
inline constexpr Text ReplayAlone =
    KARUNE_TEXT("karune-bot", "--replay はほかのオプションと一緒には使えません");
inline constexpr Text ConnectOrServe =
    KARUNE_TEXT("karune-bot", "--connect ADDRESS と --serve のどちらか一つを指定してください");
inline constexpr Text HandleRequired = KARUNE_TEXT("karune-bot", "--handle を指定してください");
inline constexpr Text ServeNeedsStart =
    KARUNE_TEXT("karune-bot", "--serve には --start A,B,C[,...] が要ります");
// %1 how many were given
inline constexpr Text StartCount =
    KARUNE_TEXT("karune-bot", "--start のハンドル名は 3 から 6 個です（%1 個ではなく）");
inline constexpr Text StartTwice = KARUNE_TEXT("karune-bot", "--start に '%1' が 2 回あります");
inline constexpr Text StartServeOnly =
    KARUNE_TEXT("karune-bot", "--start は --serve と一緒にだけ使えます");
inline constexpr Text StandInServeOnly =
    KARUNE_TEXT("karune-bot", "--stand-in は --serve と一緒にだけ使えます");
// %1 the most seconds, %2 what was given
inline constexpr Text StandInValue =
    KARUNE_TEXT("karune-bot", "--stand-in は off か 0 から %1 までの秒数です（'%2' ではなく）");
inline constexpr Text GamesValue =
    KARUNE_TEXT("karune-bot", "--games は 1 以上の数です（'%1' ではなく）");
inline constexpr Text StrategyValue =
    KARUNE_TEXT("karune-bot", "--strategy は smart か random です（'%1' ではなく）");
inline constexpr Text SeedValue =
    KARUNE_TEXT("karune-bot", "--seed は 0 から 4294967295 までの数です（'%1' ではなく）");
inline constexpr Text ThinkValue =
    KARUNE_TEXT("karune-bot", "--think は 0 から 100000 までの数です（'%1' ではなく）");
inline constexpr Text PaceValue =
    KARUNE_TEXT("karune-bot", "--pace は off か real です（'%1' ではなく）");
inline constexpr Text TryHelp =
    KARUNE_TEXT("karune-bot", "使い方は 'karune-bot --help' で表示されます。");
inline constexpr Text RecordEndedReplayNot =
    KARUNE_TEXT("karune-bot", "棋譜ではゲームは終わっていますが、再生ではゲームが終わりません");
inline constexpr Text RecordCutReplayEnded =
    KARUNE_TEXT("karune-bot", "棋譜ではゲームは途中で終わっていますが、再生ではゲームが終わります");
// %1 the replay's digest, %2 the record's
inline constexpr Text ReplayDigest =
    KARUNE_TEXT("karune-bot", "再生のダイジェストは %1 ですが、棋譜では %2 です");
inline constexpr Text GameCutShort = KARUNE_TEXT("karune-bot", "このゲームは途中で終わっています");
inline constexpr Text ListeningOnPort = KARUNE_TEXT("karune-bot", "ポート %1 で待っています");
// %1 a handle
inline constexpr Text StandInSeated =
    KARUNE_TEXT("karune-bot", "%1 の代わりにコンピューターが打ちます");
inline constexpr Text StandInLeftPlayerBack =
    KARUNE_TEXT("karune-bot", "%1 の代打ちが抜けました（本人が戻りました）");
inline constexpr Text StandInLeftDone =
    KARUNE_TEXT("karune-bot", "%1 の代打ちが抜けました（終わりました）");
// %1 a number of games
inline constexpr Text Stopped = KARUNE_TEXT("karune-bot", "%1 ゲームで止めました");
inline constexpr Text HostLeftMidGame =
    KARUNE_TEXT("karune-bot", "ホストが抜けました: 第 %1 ゲームの途中で接続が閉じられました");
inline constexpr Text HostFinished =
    KARUNE_TEXT("karune-bot",
                "ホストが終わりました（またはゲームの合間に抜けました）: "
                "%1 ゲームの後で接続が閉じられました");
inline constexpr Text LinkLostMidGame = KARUNE_TEXT(
    "karune-bot", "回線が切れました: %1 ゲームの後、ゲームの途中でホストとの接続が失われました");
inline constexpr Text LinkLost =
    KARUNE_TEXT("karune-bot", "回線が切れました: %1 ゲームの後でホストとの接続が失われました");
}  // namespace bot

// Every text above, for the checks that each has its translation.
std::span<const Text* const> All();

// The text in that language; a text the translation lacks stays Japanese.
std::string_view Translate(const Text& t, Language language);
// The English translation, nothing when the translation file has none.
std::optional<std::string_view> English(const Text& t);

// Fills %1 to %99 with the arguments in one pass, as QString::arg with as
// many arguments does: what an argument holds is never read as a placeholder.
// A placeholder without its argument stays as it is.
std::string Fill(std::string_view text, std::initializer_list<std::string_view> args);
inline std::string Format(const Text& t, Language language,
                          std::initializer_list<std::string_view> args = {}) {
  return Fill(Translate(t, language), args);
}

// The terminal's language by the locale's variables, first set first:
// LC_ALL, LC_MESSAGES, LANG. Japanese for a value starting with "ja",
// English for any other and when none is set.
Language TerminalLanguage();
// The same for a value of those variables; empty or null: none is set.
Language LanguageOfLocale(const char* lcAll, const char* lcMessages, const char* lang);

}  // namespace karune::text
