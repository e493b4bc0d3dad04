#include "dialogs/Dialogs.h"

namespace karune {

std::unique_ptr<DialogSet> CreateInfoDialogs(TForm1&) { return nullptr; }

}  // namespace karune
