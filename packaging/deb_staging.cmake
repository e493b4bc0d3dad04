# Run by CPack on the staged files, just before it makes the Debian package.
# Debian keeps the programs of a game in /usr/games. They only move across
# at the same depth, so the paths by which they find their module, sounds and
# manual (relative to their own folder) still hold.
set(usr ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
if(CPACK_KARUNE_BINDIR STREQUAL "bin")
  file(RENAME ${usr}/bin ${usr}/games)
elseif(NOT CPACK_KARUNE_BINDIR STREQUAL "games")
  message(FATAL_ERROR "the package wants the programs in bin or games, not ${CPACK_KARUNE_BINDIR}")
endif()
file(MAKE_DIRECTORY ${usr}/share/lintian/overrides)
file(COPY_FILE ${CPACK_KARUNE_LINTIAN_OVERRIDES} ${usr}/share/lintian/overrides/karune)
