# Tests of the dialogs, run offscreen (window_main.cpp sets the platform).
find_package(Qt6 REQUIRED COMPONENTS Test)

karune_test(dialogs_game_tests THREADS
  SOURCES window_main.cpp dialogs_game_test.cpp
  LIBS karune_dialogs Qt6::Test)
