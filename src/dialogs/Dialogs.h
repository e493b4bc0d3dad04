// The program's dialogs: created hidden with the main window and connected
// to its commands.
#pragma once

#include <memory>

namespace karune {

class TForm1;

// Owns a group of dialogs and keeps them connected to the main window.
class DialogSet {
 public:
  virtual ~DialogSet() = default;
};

// The connection, player selection and score dialogs.
std::unique_ptr<DialogSet> CreateGameDialogs(TForm1& form);
// The sound settings, rules and about dialogs.
std::unique_ptr<DialogSet> CreateInfoDialogs(TForm1& form);

}  // namespace karune
