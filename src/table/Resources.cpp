#include "Resources.h"

// The resources live in a static library: without this call the linker
// would leave them out of the program.
static void RegisterProgramBitmaps() { Q_INIT_RESOURCE(resources); }

namespace karune {

QImage ProgramBitmap(const QString& name) {
  static const bool registered = (RegisterProgramBitmaps(), true);
  (void)registered;
  if (name != QLatin1String("JOKER") && name != QLatin1String("MATCH") && name != QLatin1String("MATCHS") &&
      name != QLatin1String("FIRE"))
    return {};
  QImage image(QStringLiteral(":/bitmaps/") + name, "BMP");
  return image.isNull() ? image : image.convertToFormat(QImage::Format_RGB32);
}

}  // namespace karune
