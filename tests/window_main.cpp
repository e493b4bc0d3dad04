// The entry of the window tests: one QApplication on the offscreen platform,
// so that they run without a display.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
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

// Qt locks its event queue and its image worker threads with its own mutex,
// which ThreadSanitizer cannot see inside the uninstrumented libraries: a
// connection thread posting to the main thread while the main thread posts
// events of its own would be reported. Accesses made from our own code still
// count.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libQt6Core.so\n"
         "called_from_lib:libQt6Gui.so\n";
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef KARUNE_TEST_SCALE_FACTOR
  // The screen's pixel ratio for the tests of drawing at it.
  qputenv("QT_SCALE_FACTOR", KARUNE_TEST_SCALE_FACTOR);
#endif
  // The game records of windows made here stay out of the user's own.
  QTemporaryDir data(QDir::tempPath() + QStringLiteral("/karune-test-data-XXXXXX"));
  qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
