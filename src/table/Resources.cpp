#include "Resources.h"

#include <QResource>

#include "Dib.h"

// The resources live in a static library: without this call the linker
// would leave them out of the program.
static void RegisterProgramBitmaps() {
  Q_INIT_RESOURCE(resources);
}

namespace karune {

QImage ProgramBitmap(const QString& name) {
  static const bool registered = (RegisterProgramBitmaps(), true);
  (void)registered;
  if (name != QLatin1String("JOKER") && name != QLatin1String("MATCH") &&
      name != QLatin1String("MATCHS") && name != QLatin1String("FIRE"))
    return {};
  const QByteArray bytes = QResource(QStringLiteral(":/bitmaps/") + name).uncompressedData();
  return DecodeBmpFile(std::span(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                 static_cast<std::size_t>(bytes.size())));
}

}  // namespace karune
