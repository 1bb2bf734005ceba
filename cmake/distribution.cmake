# What a sysop installs: the programs answer --version with the project's
# version, the manual pages go with them, and `cpack -G DEB` makes a Debian
# package of the programs, the help file and the pages.
target_compile_definitions(kv_platform PRIVATE KV_VERSION="${PROJECT_VERSION}")
# The installed editor finds its help file in <prefix>/share/korvane relative to
# itself; the share directory of the prefix it was built for is the last place
# it looks.
target_compile_definitions(kv_kvconf PRIVATE KV_INSTALL_DATADIR="${CMAKE_INSTALL_FULL_DATADIR}")

add_subdirectory(man)
# The README's pictures of the editor's screens.
add_subdirectory(pictures)

set(CPACK_PACKAGE_NAME korvane-conf)
# Where Debian keeps a package's copyright notice, plain and uncompressed.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR "Korvane Software")
set(CPACK_PACKAGE_CONTACT "Korvane Software <support@korvane.example>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration tools for the Korvane bulletin board system")
set(CPACK_PACKAGE_DESCRIPTION
  "kvconf2 is the full-screen editor of the BBS's binary data files: the\n\
configuration record, message and file areas, file listings, users, events\n\
and menu files, in the exact layouts the BBS reads. kvlist2 compiles a file\n\
area's files.bbs into its filelist.bbs and back, kvadpk packs an\n\
advertisement file, and kvcfg gives every data file a JSON form for version\n\
control, scripts and checks.")
# A native package's history, compressed where Debian keeps it.
set(KV_CHANGELOG ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${KV_CHANGELOG}
  COMMAND ${KV_GZIP} -9 -n -c ${CMAKE_CURRENT_LIST_DIR}/changelog > ${KV_CHANGELOG}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/changelog
  COMMENT "Compressing the package's changelog")
add_custom_target(package_changelog ALL DEPENDS ${KV_CHANGELOG})
install(FILES ${KV_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_PACKAGE_NAME})
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# The library dependencies are read from the programs themselves (dpkg-shlibdeps, from dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
find_program(KV_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT KV_DPKG_SHLIBDEPS)
  message(STATUS "dpkg-shlibdeps not found: a Debian package made here lists no dependencies (install dpkg-dev)")
endif()
include(CPack)
