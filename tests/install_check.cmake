# cmake -DBUILD_DIR=<build tree> -DPREFIX=<folder to install into>
#       -DCMAKE_INSTALL_BINDIR=... (LIBDIR, DATADIR, DOCDIR as configured) -P install_check.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()

# Where the program looks: the sounds in the data folder, the audio module in
# its own folder under the library folder (Sound.cpp), the manual in the
# documentation folder (InfoDialogs.cpp).
set(expected
  ${CMAKE_INSTALL_BINDIR}/karune
  ${CMAKE_INSTALL_BINDIR}/karune-bot
  ${CMAKE_INSTALL_LIBDIR}/karune/libkarune_audio.so
  ${CMAKE_INSTALL_DATADIR}/karune/CAUTION.WAV
  ${CMAKE_INSTALL_DATADIR}/karune/FIRE.WAV
  ${CMAKE_INSTALL_DATADIR}/applications/io.github.karune.desktop
  ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps/karune.png
  ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps/karune.png
  ${CMAKE_INSTALL_DOCDIR}/README.md)
foreach(f IN LISTS expected)
  if(NOT EXISTS ${PREFIX}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

file(READ ${PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/io.github.karune.desktop desktop)
if(NOT desktop MATCHES "\nExec=karune\n" OR NOT desktop MATCHES "\nIcon=karune\n")
  message(FATAL_ERROR "the desktop entry does not start karune with its icon")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
    ${PREFIX}/${CMAKE_INSTALL_BINDIR}/karune --version
  RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^karune [0-9]")
  message(FATAL_ERROR "the installed karune --version failed: ${rc} ${out}")
endif()
message(STATUS "installed and started: ${out}")
