# Tests of the window, on Qt's offscreen platform (window_main.cpp sets it).
find_package(Qt6 REQUIRED COMPONENTS Test)

karune_test(drawing_tests
  SOURCES window_main.cpp drawing_test.cpp reading_test.cpp pixel_ratio_test.cpp
  LIBS karune_table Qt6::Test)

set(window_test_libs karune_table Qt6::Test)
set(window_test_sources window_main.cpp qtlayer_test.cpp window_test.cpp tell_test.cpp
  hand_play_test.cpp)
if(TARGET karune_bot)
  list(APPEND window_test_sources window_game_test.cpp window_end_test.cpp)
  list(APPEND window_test_libs karune_bot)
endif()
karune_test(window_tests THREADS
  SOURCES ${window_test_sources}
  LIBS ${window_test_libs})

# The program's own options: --help and --version must work with no display
# at all (a QApplication on xcb without one would abort).
add_test(NAME karune_help
  COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb
          $<TARGET_FILE:karune> --help)
set_tests_properties(karune_help PROPERTIES PASS_REGULAR_EXPRESSION "Usage: karune" LABELS unit)
add_test(NAME karune_version
  COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb
          $<TARGET_FILE:karune> --version)
set_tests_properties(karune_version PROPERTIES PASS_REGULAR_EXPRESSION "^karune [0-9]" LABELS unit)
add_test(NAME karune_bad_option
  COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb
          $<TARGET_FILE:karune> --no-such-option)
set_tests_properties(karune_bad_option PROPERTIES
  PASS_REGULAR_EXPRESSION "unknown option --no-such-option" LABELS unit)
# The window comes up and the program ends by itself after its first paint.
add_test(NAME karune_shows_window COMMAND karune --measure-startup)
set_tests_properties(karune_shows_window PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen" PASS_REGULAR_EXPRESSION "shown" TIMEOUT 60 LABELS unit)
# A handle Shift-JIS cannot hold is refused before any window or connection,
# in the terminal's language.
add_test(NAME karune_refuses_handle
  COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb
          --unset=LC_ALL --unset=LC_MESSAGES LANG=ja_JP.UTF-8
          $<TARGET_FILE:karune> --host "a😀")
set_tests_properties(karune_refuses_handle PROPERTIES
  PASS_REGULAR_EXPRESSION "Shift-JIS で表せない" LABELS unit)
# So is a port that is not a number, with the connection dialog's message.
add_test(NAME karune_refuses_port
  COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb
          --unset=LC_ALL --unset=LC_MESSAGES LANG=ja_JP.UTF-8
          $<TARGET_FILE:karune> --join 127.0.0.1 --handle me --port abc)
set_tests_properties(karune_refuses_port PROPERTIES
  PASS_REGULAR_EXPRESSION "'abc' は数値ではありません" LABELS unit)
add_test(NAME karune_refuses_port_english
  COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb
          --unset=LC_ALL --unset=LC_MESSAGES LANG=C
          $<TARGET_FILE:karune> --join 127.0.0.1 --handle me --port abc)
set_tests_properties(karune_refuses_port_english PROPERTIES
  PASS_REGULAR_EXPRESSION "'abc' is not a number" LABELS unit)

# The end-to-end check of play by keyboard against computer players.
if(TARGET karune_bot)
  add_executable(ux_tests window_main.cpp ux_test.cpp)
  target_link_libraries(ux_tests PRIVATE karune_table karune_bot Qt6::Test GTest::gtest
    karune_options)
  target_include_directories(ux_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  # One test, so added by hand: a discovered test's labels cannot be a list.
  add_test(NAME ux_keyboard_game COMMAND ux_tests)
  set_tests_properties(ux_keyboard_game PROPERTIES LABELS "ux;threads" TIMEOUT 180)
endif()
