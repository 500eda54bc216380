# Install rules and the Debian package: `cmake --install build` (or `make install
# PREFIX=...`) and `make package` (CPack, dependencies from the linked libraries).
# The program finds its data from its own place (<prefix>/share/tandemo), so an installed
# tree can be moved.
include(GNUInstallDirs)
set(PACKAGING_DIR ${CMAKE_CURRENT_SOURCE_DIR}/packaging)
set(TANDEMO_DATA_DIR ${CMAKE_INSTALL_DATADIR}/tandemo)

install(TARGETS tandemo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/src/debugger/debugger.hlp DESTINATION ${TANDEMO_DATA_DIR})
if(TARGET firmware)
  install(FILES ${CMAKE_BINARY_DIR}/firmware/demo.rom ${CMAKE_BINARY_DIR}/firmware/hello.prc
    DESTINATION ${TANDEMO_DATA_DIR})
  install(FILES ${CMAKE_BINARY_DIR}/firmware/demo-rom.sym DESTINATION ${TANDEMO_DATA_DIR}
    RENAME demo.sym)
endif()

install(FILES ${PACKAGING_DIR}/org.tandemo.Tandemo.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PACKAGING_DIR}/org.tandemo.Tandemo.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${PACKAGING_DIR}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)

# The manual page and the package's change log, compressed as Debian wants them.
find_program(GZIP gzip REQUIRED)
set(PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)
add_custom_command(OUTPUT ${PACKAGING_OUT}/tandemo.1.gz ${PACKAGING_OUT}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PACKAGING_OUT}
  COMMAND ${GZIP} -9 -n -c ${PACKAGING_DIR}/tandemo.1 > ${PACKAGING_OUT}/tandemo.1.gz
  COMMAND ${GZIP} -9 -n -c ${PACKAGING_DIR}/changelog > ${PACKAGING_OUT}/changelog.gz
  DEPENDS ${PACKAGING_DIR}/tandemo.1 ${PACKAGING_DIR}/changelog
  COMMENT "Compressing the manual page"
  VERBATIM)
add_custom_target(tandemo_manual ALL DEPENDS ${PACKAGING_OUT}/tandemo.1.gz ${PACKAGING_OUT}/changelog.gz)
install(FILES ${PACKAGING_OUT}/tandemo.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PACKAGING_DIR}/copyright ${PACKAGING_OUT}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tandemo)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tandemo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tandemo developers <developers@tandemo.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "emulator of the Pilot handheld organiser")
# The synopsis is the summary above; these lines are the extended description.
set(CPACK_PACKAGE_DESCRIPTION "Tandemo runs the Pilot handheld organiser's Palm OS ROM on a
68000 interpreter and shows the device in a desktop window: the mouse is
the stylus, keys press the buttons, Palm OS applications (.prc) can be
installed, and a console debugger drives the device code. A small demo
firmware of its own comes with it.")
set(CPACK_DEBIAN_PACKAGE_SECTION otherosfs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR OFF)
include(CPack)
