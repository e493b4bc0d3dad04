#include "dialogs/Dialogs.h"

namespace karune {

std::unique_ptr<DialogSet> CreateGameDialogs(TForm1&) { return nullptr; }

}  // namespace karune
