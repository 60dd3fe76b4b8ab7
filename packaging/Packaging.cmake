# The Debian package: `cpack -G DEB` in the build folder packs what
# `cmake --install` puts under /usr into zendrel_<version>-<release>_<arch>.deb.
# Its dependencies are read from the libraries the executables link
# (dpkg-shlibdeps, Debian package dpkg-dev), plus the programs and plugins
# Zendrel runs or loads at run time: ffmpeg (ffmpeg and ffprobe) and Qt's
# platform plugins, without which the window cannot open. Nothing is
# written outside the package's own files at install time, so the package
# needs no maintainer scripts: dpkg's triggers refresh the menu and icon caches.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zendrel)
set(CPACK_PACKAGE_VENDOR "The Zendrel developers")
set(CPACK_PACKAGE_CONTACT "The Zendrel developers <support@zendrel.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Convert video and audio files to other formats")
set(CPACK_PACKAGE_DESCRIPTION
  "Zendrel converts video and audio files for phones, TVs, web pages, DVD
players and music players. Queue the files, pick an output format, adjust
the settings the format leaves open and convert; zendrel-cli does the same
on the command line.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Release builds carry debug information; the package does not.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.zendrel.example/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ffmpeg, qt6-qpa-plugins")
# Help pages and web links open through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
include(CPack)

# The install tree: cmake --install into a scratch prefix, the files in
# their places, and the installed programs finding their data and encoder
# from there while writing only to the user's folders.
add_test(NAME install_tree
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/check-install-tree.sh ${CMAKE_BINARY_DIR})
set_tests_properties(install_tree PROPERTIES TIMEOUT 120)
