# Install layout beyond the programs themselves, and the Debian package.
#
#   bin/tvrepl, bin/tvseek
#   libexec/tvrepl/grep.com, qmac.exe, q.exe   (the targets' own install rules)
#   share/man/man1/*.1.gz
#   share/doc/tvrepl/README.md, docs/*.svg
#
# `make deb` runs cpack in the build folder and leaves tvrepl_<version>_<arch>.deb
# there.

# The programs look for their companions in ../libexec/tvrepl beside their own
# executable; any other libexec folder would install programs that cannot find
# them.
if(NOT CMAKE_INSTALL_LIBEXECDIR STREQUAL "libexec")
  message(WARNING "CMAKE_INSTALL_LIBEXECDIR is '${CMAKE_INSTALL_LIBEXECDIR}': the installed "
                  "tvrepl and tvseek only find their companions in ../libexec/tvrepl")
endif()

# Manual pages, compressed the way Debian wants them (gzip -9n: no name, no
# time stamp, so the package is reproducible). Without gzip they go in plain.
file(GLOB tv_man_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/man/*.1)
find_program(TV_GZIP gzip)
set(tv_man_installed)
if(TV_GZIP)
  foreach(page ${tv_man_sources})
    get_filename_component(name ${page} NAME)
    set(out ${CMAKE_BINARY_DIR}/man/${name}.gz)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${TV_GZIP} -9nc ${page} > ${out}
      DEPENDS ${page}
      COMMENT "Compressing manual page ${name}"
      VERBATIM)
    list(APPEND tv_man_installed ${out})
  endforeach()
else()
  set(tv_man_installed ${tv_man_sources})
endif()
add_custom_target(tvrepl_manpages ALL DEPENDS ${tv_man_installed})
install(FILES ${tv_man_installed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The README's pictures, where its links expect them.
file(GLOB tv_screenshots CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.svg)
install(FILES ${tv_screenshots} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

# Everything `cmake --install` puts down: the release tests wait for these.
set(TVREPL_INSTALLED_TARGETS tvrepl tvseek grep_com qmac_exe q_exe tvrepl_manpages)

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tvrepl)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find and replace a text across many files, in your own editor")
set(TVREPL_MAINTAINER "tvrepl maintainers <maintainers@tvrepl.invalid>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${TVREPL_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# CPack puts the summary first and indents these lines itself.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "tvrepl finds a text across many files and offers each matching file in turn;
every file you accept opens in your own editor with the replacement ready to
confirm, occurrence by occurrence. tvseek does the same without replacing.
Both are full-screen terminal programs, rebuilt faithfully from their DOS
originals, key for key. The search program, macro compiler and editor
launcher they drive come with them in /usr/libexec/tvrepl.")
# q.exe opens VISUAL, EDITOR, editor, vim, vi or nano; vim gets the
# confirmed replace, the others open at the first match.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "vim | editor")
find_program(TV_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TV_DPKG_SHLIBDEPS)
  # It finds every library the programs link, utf8proc, liburing, libacl and libattr among them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  # What the programs link, as the build machine of the project sees it.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 12), libtinfo6 (>= 6), libutf8proc2, liburing2, libacl1, libattr1")
endif()

include(CPack)
