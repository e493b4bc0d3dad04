// What the layers below the window say to the user, in the window's
// language. Those layers keep their Shift-JIS texts (the terminal and the
// computer player use them); the window maps the kind of each message to a
// translated text of its own, whose Japanese is the same as theirs.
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
