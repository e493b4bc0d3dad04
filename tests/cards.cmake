# The card image set, the program's bitmaps and the generated sound cues.
karune_test(cardsdll_tests
  SOURCES cardsdll_test.cpp
  LIBS karune_cards)
target_compile_definitions(cardsdll_tests PRIVATE KARUNE_WAV_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
add_dependencies(cardsdll_tests karune_sounds)

# Palette bitmaps read without Qt's image readers.
karune_test(dib_tests
  SOURCES dib_test.cpp
  LIBS karune_cards)
