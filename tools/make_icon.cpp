// Writes the program's icon as PNG files for the desktop entry:
//   karune_make_icon <output directory>
// makes karune.png (64 x 64) and karune-128.png (128 x 128) there.

#include <QGuiApplication>
#include <QImage>
#include <cstdio>

#include "dialogs/Icon.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: karune_make_icon <output directory>\n", stderr);
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);  // painting needs one
  const QString dir = QString::fromLocal8Bit(argv[1]);
  bool ok = karune::DrawProgramIcon(64).save(dir + QStringLiteral("/karune.png"));
  ok = karune::DrawProgramIcon(128).save(dir + QStringLiteral("/karune-128.png")) && ok;
  if (!ok) std::fputs("karune_make_icon: could not write the icons\n", stderr);
  return ok ? 0 : 1;
}
