// What the layers below the window say to the user, in the window's
// language: the same catalogue entries (text/Texts.h) the layers below and
// karune-bot fill, looked up through the window's translator.
#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "settings/ConnectError.h"

namespace karune {

// ConnectMessage: why a connection cannot start; empty for None.
QString ConnectErrorText(const ConnectError& e);
// HandleTakenMessage, for a handle given in Shift-JIS.
QString HandleTakenText(std::string_view handle);
// CannotCreateFileText, for a path in the file system's bytes.
QString CannotCreateFileMessage(const std::string& path);
// RankText: "優勝", "2位" ... as the rank labels and the game log say it.
QString RankName(int rank);
// A rank label's text as the game draws it (RankText, Shift-JIS); another
// text is shown as it stands.
QString RankLabelText(std::string_view sjis);

}  // namespace karune
