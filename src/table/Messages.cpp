#include "table/Messages.h"

#include <QCoreApplication>

#include "game/Game.h"
#include "table/QtText.h"

namespace karune {

namespace {

QString Sjis(std::string_view text) {
  return FromSjis(text);
}

// By rank 1 to 6: an ordinal in English takes a word of its own for each.
const char* const kRanks[] = {QT_TRANSLATE_NOOP("Rank", "優勝"), QT_TRANSLATE_NOOP("Rank", "2位"),
                              QT_TRANSLATE_NOOP("Rank", "3位"),  QT_TRANSLATE_NOOP("Rank", "4位"),
                              QT_TRANSLATE_NOOP("Rank", "5位"),  QT_TRANSLATE_NOOP("Rank", "6位")};

}  // namespace

QString ConnectErrorText(const ConnectError& e) {
  switch (e.code) {
    case ConnectError::None:
      return {};
    case ConnectError::HandleEmpty:
      return QCoreApplication::translate("ConnectError", "ハンドル名を入れてください。");
    case ConnectError::HandleNotSjis:
      return QCoreApplication::translate(
          "ConnectError",
          "ハンドル名に Shift-JIS で表せない文字が入っています。ほかの文字に変えてください。");
    case ConnectError::HandleForbiddenText:
      return QCoreApplication::translate("ConnectError",
                                         "ハンドル名に制御文字や「> 」は使えません。");
    case ConnectError::HandleTooLong:
      return QCoreApplication::translate(
                 "ConnectError",
                 "ハンドル名が長すぎます。半角 %1 文字（全角 %2 文字）までにしてください。")
          .arg(MaxHandleBytes)
          .arg(MaxHandleBytes / 2);
    case ConnectError::AddressEmpty:
      return QCoreApplication::translate("ConnectError", "サーバーアドレスを入れてください。");
    case ConnectError::AddressNotSjis:
      return QCoreApplication::translate(
          "ConnectError", "サーバーアドレスに Shift-JIS で表せない文字が入っています。");
    case ConnectError::AddressTooLong:
      return QCoreApplication::translate(
                 "ConnectError", "サーバーアドレスが長すぎます。半角 %1 文字までにしてください。")
          .arg(MaxAddressBytes);
    case ConnectError::PortNotNumber:
      return QCoreApplication::translate("ConnectError", "'%1' は数値ではありません")
          .arg(Sjis(e.portText));
    case ConnectError::PortOutOfRange:
      return QCoreApplication::translate("ConnectError",
                                         "接続ポートには 1 から 65535 までの数を入れてください。");
    case ConnectError::NoNetwork:
      return QCoreApplication::translate("ConnectError",
                                         "ネットワークを使う準備ができませんでした。");
    case ConnectError::AlreadyConnected:
      return QCoreApplication::translate("ConnectError",
                                         "すでに接続しています。切断してから接続してください。");
    case ConnectError::CannotListen:
      return QCoreApplication::translate(
                 "ConnectError",
                 "ポート %1 でサーバーを起動できませんでした。"
                 "ほかのプログラムがこのポートを使っていないか確かめてください。")
          .arg(Sjis(e.portText));
    case ConnectError::OwnHostUnreachable:
      return QCoreApplication::translate("ConnectError",
                                         "ポート %1 で起動したサーバーに接続できませんでした。")
          .arg(Sjis(e.portText));
    case ConnectError::HostUnreachable:
    case ConnectError::NameUnknown:
    case ConnectError::HostRefused:
    case ConnectError::HostTimedOut:
    case ConnectError::NetworkUnreachable:
    case ConnectError::Cancelled:
      return QCoreApplication::translate(
                 "ConnectError",
                 "%1 のポート %2 に接続できませんでした。"
                 "アドレスとポートが正しいか、サーバーが起動しているか確かめてください。")
          .arg(Sjis(e.address), Sjis(e.portText));
  }
  return {};
}

QString HandleTakenText(std::string_view handle) {
  return QCoreApplication::translate(
             "ConnectError",
             "ハンドル名「%1」はほかの人が使っています。別のハンドル名で接続してください。")
      .arg(Sjis(handle));
}

QString CannotCreateFileMessage(const std::string& path) {
  return QCoreApplication::translate("Settings", "ﾌｧｲﾙ %1 を作成できません")
      .arg(QString::fromLocal8Bit(path));
}

QString RankName(int rank) {
  if (rank >= 1 && rank <= static_cast<int>(std::size(kRanks)))
    return QCoreApplication::translate("Rank", kRanks[rank - 1]);
  return FromSjis(RankText(rank));
}

QString RankLabelText(std::string_view sjis) {
  for (int rank = 1; rank <= static_cast<int>(std::size(kRanks)); ++rank) {
    if (sjis == RankText(rank)) return RankName(rank);
  }
  return FromSjis(sjis);
}

}  // namespace karune
