# cmake -DBUILD_DIR=<build tree> -DWORK=<scratch folder> -DVERSION=<project version>
#       -DCMAKE_INSTALL_LIBDIR=... (DATADIR, DOCDIR as configured) -P deb_check.cmake
# Builds the Debian package of the build tree with CPack, unpacks it and checks
# what a user of the package gets: the files, the dependencies, the programs
# starting from the unpacked folder, and what the Debian tools say of it.
find_program(DPKG_DEB dpkg-deb)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT DPKG_DEB OR NOT DPKG_SHLIBDEPS)
  message(STATUS "skipped: dpkg-deb and dpkg-shlibdeps (package dpkg-dev) are needed")
  return()
endif()
get_filename_component(cmake_bin_dir ${CMAKE_COMMAND} DIRECTORY)
find_program(CPACK cpack HINTS ${cmake_bin_dir} NO_DEFAULT_PATH)
find_program(CPACK cpack REQUIRED)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/home)
execute_process(COMMAND ${CPACK} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK}/out
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cpack failed: ${rc}\n${out}")
endif()
file(GLOB debs ${WORK}/out/*.deb)
list(LENGTH debs n)
if(NOT n EQUAL 1)
  message(FATAL_ERROR "expected one package, found: ${debs}\n${out}")
endif()
set(deb ${debs})
message(STATUS "built ${deb}")

set(failures "")
macro(fail text)
  string(APPEND failures "\n  ${text}")
endmacro()

# The control fields; the libraries come from dpkg-shlibdeps, so the Qt ones
# are missing when it did not run.
execute_process(COMMAND ${DPKG_DEB} -f ${deb} Package Version Depends
  RESULT_VARIABLE rc OUTPUT_VARIABLE control)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dpkg-deb -f failed: ${rc}")
endif()
message(STATUS "control fields:\n${control}")
if(NOT control MATCHES "Package: karune\n")
  fail("the package is not called karune")
endif()
if(NOT control MATCHES "Version: ${VERSION}\n")
  fail("the package version is not ${VERSION}")
endif()
string(REGEX MATCH "Depends: [^\n]*" depends "${control}")
foreach(dep libqt6core6 libqt6gui6 libqt6widgets6 libqt6multimedia6 qt6-qpa-plugins libc6)
  if(NOT depends MATCHES "(^Depends: |, )${dep}( |,|$)")
    fail("Depends does not name ${dep}")
  endif()
endforeach()

execute_process(COMMAND ${DPKG_DEB} -x ${deb} ${WORK}/root RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dpkg-deb -x failed: ${rc}")
endif()
set(prefix ${WORK}/root/usr)
# The programs in /usr/games (deb_staging.cmake); the module, the sounds and
# the manual where they look for them, relative to their own folder
# (Sound.cpp, InfoDialogs.cpp).
set(expected
  games/karune
  games/karune-bot
  ${CMAKE_INSTALL_LIBDIR}/karune/libkarune_audio.so
  ${CMAKE_INSTALL_DATADIR}/karune/CAUTION.WAV
  ${CMAKE_INSTALL_DATADIR}/karune/FIRE.WAV
  ${CMAKE_INSTALL_DATADIR}/applications/io.github.karune.desktop
  ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps/karune.png
  ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps/karune.png
  ${CMAKE_INSTALL_DATADIR}/metainfo/io.github.karune.metainfo.xml
  ${CMAKE_INSTALL_DOCDIR}/README.md
  ${CMAKE_INSTALL_DOCDIR}/copyright
  ${CMAKE_INSTALL_DOCDIR}/changelog.gz)
foreach(f IN LISTS expected)
  if(NOT EXISTS ${prefix}/${f})
    fail("not in the package: /usr/${f}")
  endif()
endforeach()
file(GLOB outside LIST_DIRECTORIES true RELATIVE ${WORK}/root ${WORK}/root/*)
if(NOT outside STREQUAL "usr")
  fail("the package has files outside /usr: ${outside}")
endif()
file(GLOB_RECURSE local RELATIVE ${prefix} ${prefix}/local/*)
if(local)
  fail("the package has files in /usr/local: ${local}")
endif()

# Nothing but the system's own libraries: no LD_LIBRARY_PATH, no build tree.
set(run ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH --unset=DISPLAY --unset=WAYLAND_DISPLAY)
execute_process(COMMAND ${run} ${prefix}/games/karune --version
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^karune ${VERSION}")
  fail("karune --version from the package: ${rc} ${out}${err}")
endif()
execute_process(COMMAND ${run} ${prefix}/games/karune-bot --help
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "--serve")
  fail("karune-bot --help from the package: ${rc} ${out}${err}")
endif()
# The window itself, offscreen, with settings kept in the scratch folder.
execute_process(COMMAND ${run} QT_QPA_PLATFORM=offscreen HOME=${WORK}/home XDG_CONFIG_HOME=${WORK}/home
    XDG_RUNTIME_DIR=${WORK}/home ${prefix}/games/karune --measure-startup
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
if(NOT rc EQUAL 0 OR NOT out MATCHES "shown")
  fail("karune from the package does not show its window: ${rc} ${out}${err}")
endif()
# The audio module is loaded by hand at the first sound: only the loader tells
# whether everything under it resolves.
execute_process(COMMAND ${run} ldd ${prefix}/${CMAKE_INSTALL_LIBDIR}/karune/libkarune_audio.so
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR out MATCHES "not found" OR NOT out MATCHES "libQt6Multimedia")
  fail("the audio module does not resolve its libraries: ${rc} ${out}${err}")
endif()

# The release named in the metadata and in the changelog is the package's.
file(READ ${prefix}/${CMAKE_INSTALL_DATADIR}/metainfo/io.github.karune.metainfo.xml metainfo)
string(REGEX MATCH "<release version=\"[^\"]*\"" release "${metainfo}")
if(NOT release STREQUAL "<release version=\"${VERSION}\"")
  fail("the newest release in the AppStream metadata is not ${VERSION}: ${release}")
endif()
execute_process(COMMAND gzip -dc ${prefix}/${CMAKE_INSTALL_DOCDIR}/changelog.gz
  RESULT_VARIABLE rc OUTPUT_VARIABLE changelog)
if(NOT rc EQUAL 0 OR NOT changelog MATCHES "^karune \\(${VERSION}\\) ")
  fail("the changelog does not start with version ${VERSION}")
endif()

# The desktop's and Debian's own checks, where they are installed
# (scripts/install-deps.sh installs them).
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
find_program(APPSTREAMCLI appstreamcli)
find_program(LINTIAN lintian)
if(DESKTOP_FILE_VALIDATE)
  execute_process(COMMAND ${DESKTOP_FILE_VALIDATE}
      ${prefix}/${CMAKE_INSTALL_DATADIR}/applications/io.github.karune.desktop
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
    fail("desktop-file-validate: ${rc} ${out}")
  endif()
else()
  message(STATUS "not checked: desktop-file-validate (package desktop-file-utils) is missing")
endif()
if(APPSTREAMCLI)
  execute_process(COMMAND ${APPSTREAMCLI} validate --no-net --no-color
      ${prefix}/${CMAKE_INSTALL_DATADIR}/metainfo/io.github.karune.metainfo.xml
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    fail("appstreamcli validate: ${rc} ${out}")
  endif()
else()
  message(STATUS "not checked: appstreamcli (package appstream) is missing")
endif()
if(LINTIAN)
  # Warnings are reported, errors fail.
  execute_process(COMMAND ${LINTIAN} --no-cfg --display-info ${deb}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message(STATUS "lintian (${rc}):\n${out}${err}")
  if(out MATCHES "(^|\n)E: ")
    fail("lintian reports errors")
  elseif(NOT rc MATCHES "^[01]$")
    fail("lintian did not run: ${rc}")
  endif()
else()
  message(STATUS "not checked: lintian is missing")
endif()

if(failures)
  message(FATAL_ERROR "the package ${deb}:${failures}")
endif()
message(STATUS "package checked")
