# The translation files and the window in English.
find_package(Qt6 REQUIRED COMPONENTS Test)
find_package(Qt6 QUIET COMPONENTS LinguistTools)

karune_test(translation_tests
  SOURCES translation_test.cpp
  LIBS Qt6::Core)
# Without lupdate the check of the sources skips.
set(karune_lupdate "")
if(TARGET Qt6::lupdate)
  set(karune_lupdate "$<TARGET_FILE:Qt6::lupdate>")
endif()
target_compile_definitions(translation_tests PRIVATE KARUNE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  KARUNE_LUPDATE="${karune_lupdate}")

karune_test(language_tests THREADS
  SOURCES window_main.cpp language_test.cpp
  LIBS karune_table Qt6::Test)
