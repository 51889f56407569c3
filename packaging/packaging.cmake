# What `cmake --install` puts in place, and the Debian package CPack makes of it
# (`make package`).
include(GNUInstallDirs)

# Where the project is published: the AppStream file's home page and screenshots.
set(CDAUDIO_HOMEPAGE "https://github.com/cdaudio/cdaudio" CACHE STRING "The project's home page")
set(CDAUDIO_MAINTAINER "cdaudio developers <cdaudio@users.noreply.github.com>" CACHE STRING
    "The package's maintainer")
set(CDAUDIO_APP_ID "io.github.cdaudio.cdaudio")

install(TARGETS cdaudio RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES packaging/io.github.cdaudio.cdaudio.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES packaging/icons/${size}x${size}/apps/cdaudio.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
configure_file(packaging/cdaudio.metainfo.xml.in ${PROJECT_BINARY_DIR}/${CDAUDIO_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/${CDAUDIO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The man page and the changelog compressed as Debian wants them (gzip -9n: no name, no
# time stamp, so the package is the same from one build to the next).
find_program(GZIP gzip REQUIRED)
set(MAN_GZ ${PROJECT_BINARY_DIR}/packaging/cdaudio.1.gz)
set(CHANGELOG_GZ ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(
  OUTPUT ${MAN_GZ} ${CHANGELOG_GZ}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
  COMMAND ${GZIP} -9n -c ${PROJECT_SOURCE_DIR}/docs/cdaudio.1 > ${MAN_GZ}
  COMMAND ${GZIP} -9n -c ${PROJECT_SOURCE_DIR}/packaging/changelog > ${CHANGELOG_GZ}
  DEPENDS docs/cdaudio.1 packaging/changelog
  VERBATIM)
add_custom_target(compressed_docs ALL DEPENDS ${MAN_GZ} ${CHANGELOG_GZ})
install(FILES ${MAN_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CHANGELOG_GZ} packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME cdaudio)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT ${CDAUDIO_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keyboard-driven audio CD player from the days of MS-DOS")
set(CPACK_PACKAGE_DESCRIPTION
    "CD Tunevox is a recreation of a keyboard-driven audio CD player for MS-DOS:
its VGA control panel, position readout and rotating-box screen saver, on a
small emulated PC with MSCDEX and a CD-ROM drive.

It plays audio CDs in real drives (read digitally through cdparanoia), disc
images (CUE sheets, cdrdao TOC, Nero NRG), single audio files, folders and
playlists at any sample rate, in a window, in a terminal or headless. Media
keys and the desktop's player controls reach it through MPRIS.")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${CDAUDIO_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
