// The two languages the program speaks.
#pragma once

namespace karune {

// The language of the texts users read: Japanese, the program's own, or the
// English translation.
enum class Language { Japanese, English };

}  // namespace karune
