// The entry of the window tests: one QApplication on the offscreen platform,
// so that they run without a display.
#include <gtest/gtest.h>

#include <QApplication>
#include <QtGlobal>

// Allocations that Qt's font and platform layers keep until the process ends.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libQt6Gui.so\n"
         "leak:libQt6Core.so\n"
         "leak:libQt6Multimedia.so\n"
         "leak:libpulse.so\n"
         "leak:libglib-2.0.so\n";
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
