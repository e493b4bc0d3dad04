// Saves what an X display shows, or a rectangle of it, as a PNG: how the
// README's screenshot of the running program is taken (under Xvfb).
//   DISPLAY=:99 karune_grab_screen <file.png> [x y width height]

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2 && argc != 6) {
    std::fputs("usage: karune_grab_screen <file.png> [x y width height]\n", stderr);
    return 2;
  }
  QGuiApplication app(argc, argv);
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) {
    std::fputs("karune_grab_screen: no screen\n", stderr);
    return 1;
  }
  const QPixmap shot = argc == 6 ? screen->grabWindow(0, std::atoi(argv[2]), std::atoi(argv[3]),
                                                      std::atoi(argv[4]), std::atoi(argv[5]))
                                 : screen->grabWindow(0);
  if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fputs("karune_grab_screen: could not grab or write\n", stderr);
    return 1;
  }
  return 0;
}
