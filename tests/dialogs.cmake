# Tests of the dialogs, run offscreen (window_main.cpp sets the platform).
find_package(Qt6 REQUIRED COMPONENTS Test)

karune_test(dialogs_game_tests THREADS
  SOURCES window_main.cpp dialogs_game_test.cpp summary_test.cpp
  LIBS karune_dialogs Qt6::Test)

karune_test(dialogs_info_tests
  SOURCES window_main.cpp dialogs_info_test.cpp
  LIBS karune_dialogs Qt6::Test)

include(GNUInstallDirs)
# Installs into a folder of the build tree and checks that the installed
# program starts and finds what it loads at run time.
add_test(NAME karune_install
  COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DPREFIX=${CMAKE_CURRENT_BINARY_DIR}/install-check
          -DCMAKE_INSTALL_BINDIR=${CMAKE_INSTALL_BINDIR} -DCMAKE_INSTALL_LIBDIR=${CMAKE_INSTALL_LIBDIR}
          -DCMAKE_INSTALL_DATADIR=${CMAKE_INSTALL_DATADIR} -DCMAKE_INSTALL_DOCDIR=${CMAKE_INSTALL_DOCDIR}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/install_check.cmake)
set_tests_properties(karune_install PROPERTIES LABELS unit TIMEOUT 120)

# The replay viewer against a game the window played live.
karune_test(replay_view_tests THREADS
  SOURCES window_main.cpp replay_view_test.cpp
  LIBS karune_dialogs Qt6::Test)

# The window on a screen of two pixels a side for each of its own.
karune_test(window_ratio_tests
  SOURCES window_main.cpp window_ratio_test.cpp
  LIBS karune_dialogs Qt6::Test)
target_compile_definitions(window_ratio_tests PRIVATE KARUNE_TEST_SCALE_FACTOR="2")

# Every dialog in English, and in Japanese without the translation.
karune_test(dialogs_english_tests THREADS
  SOURCES window_main.cpp dialogs_english_test.cpp
  LIBS karune_dialogs Qt6::Test)
