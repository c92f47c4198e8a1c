# Installing Vantle as a desktop application: the program, its launcher
# entry, the icon in the hicolor theme rendered from the product image, and
# the AppStream metainfo. CPack packs the same tree as a Debian package
# (`make deb`). Tests of the installed tree are registered at the end.
if(NOT TARGET vantle)
  return()
endif()
include(GNUInstallDirs)

set(VANTLE_ICON_NAME ${VANTLE_APP_IDENTIFIER})
set(VANTLE_ICON_SIZES 16 22 24 32 48 64 128 256 512)

# Debian's interpreter: python3-gi is importable only from there.
find_program(VANTLE_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)

# Rendered at build time from the one committed image, so a new design
# reaches every size without a second commit.
set(icon_root ${CMAKE_BINARY_DIR}/hicolor)
set(icon_files "")
foreach(size IN LISTS VANTLE_ICON_SIZES)
  list(APPEND icon_files ${icon_root}/${size}x${size}/apps/${VANTLE_ICON_NAME}.png)
endforeach()
add_custom_command(
  OUTPUT ${icon_files}
  COMMAND ${VANTLE_SYSTEM_PYTHON} ${CMAKE_SOURCE_DIR}/tools/render_icons.py
          ${CMAKE_SOURCE_DIR}/icons/vantle.png ${icon_root} ${VANTLE_ICON_NAME} ${VANTLE_ICON_SIZES}
  DEPENDS ${CMAKE_SOURCE_DIR}/icons/vantle.png ${CMAKE_SOURCE_DIR}/tools/render_icons.py
  COMMENT "Rendering the hicolor icons"
  VERBATIM)
add_custom_target(vantle_icons ALL DEPENDS ${icon_files})

install(TARGETS vantle RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Where the launcher looks for it (src/launch/desktop_module.h): a private
# folder, the same under every prefix.
install(TARGETS vantle_desktop LIBRARY DESTINATION lib/vantle)
foreach(size IN LISTS VANTLE_ICON_SIZES)
  install(FILES ${icon_root}/${size}x${size}/apps/${VANTLE_ICON_NAME}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/data/app.vantle.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The entry's Exec is the installed program's absolute path, known only at
# install time (`--prefix` and CPack change the prefix after configuring).
install(CODE "
  set(VANTLE_ENTRY_TEMPLATE [[${CMAKE_SOURCE_DIR}/data/app.vantle.desktop.in]])
  set(VANTLE_ENTRY_SCRATCH [[${CMAKE_BINARY_DIR}/generated]])
  set(VANTLE_ENTRY_BINDIR [[${CMAKE_INSTALL_BINDIR}]])
  set(VANTLE_ENTRY_DATADIR [[${CMAKE_INSTALL_DATADIR}]])
  include([[${CMAKE_SOURCE_DIR}/cmake/InstallDesktopEntry.cmake]])
")

# The Debian package: `make deb` (the `package` target) writes
# vantle_<version>_<arch>.deb into the build directory.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantle)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Vantle developers")
set(CPACK_PACKAGE_CONTACT "The Vantle developers <support@vantle.app>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://vantle.app)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "keyboard access to your Bitwarden vault
Vantle is a tray utility: a global hotkey (Alt+Shift+P by default) shows a
small overlay where a few typed letters find a vault item, and Enter copies
its password; Ctrl+C copies the username, Ctrl+T the current TOTP code and
Ctrl+O opens the item's address.

Every vault operation runs the official Bitwarden command-line client bw,
which is not packaged in Debian and must be installed separately. The
decrypted items are kept in memory only.")
# dpkg-shlibdeps finds the linked libraries (GTK, WebKitGTK, GLib, libcrypto,
# the C and C++ runtimes). The tray library, Xlib and XTest (typing) are
# opened at run time, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libayatana-appindicator3-1 | libappindicator3-1, libx11-6, libxtst6")
include(CPack)

# Tests of the installed files: a staged install (`cmake --install` with
# DESTDIR), its layout, and the two validators Debian ships.
set(install_test_root ${CMAKE_BINARY_DIR}/install-test)
string(JOIN " " icon_sizes_text ${VANTLE_ICON_SIZES})
add_test(NAME install_stage
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/stage.sh ${CMAKE_BINARY_DIR} ${install_test_root})
set_tests_properties(install_stage PROPERTIES FIXTURES_SETUP vantle_installed LABELS install)

add_test(NAME install_layout
         COMMAND ${VANTLE_SYSTEM_PYTHON} ${CMAKE_SOURCE_DIR}/tests/install/layout_test.py ${install_test_root})
set_tests_properties(install_layout PROPERTIES
  FIXTURES_REQUIRED vantle_installed
  LABELS install
  ENVIRONMENT "VANTLE_VERSION=${PROJECT_VERSION};VANTLE_ICON_SIZES=${icon_sizes_text}")

add_test(NAME install_metainfo_screenshots
         COMMAND ${VANTLE_SYSTEM_PYTHON} ${CMAKE_SOURCE_DIR}/tests/install/layout_test.py
                 ${install_test_root} --screenshots)
set_tests_properties(install_metainfo_screenshots PROPERTIES
  FIXTURES_REQUIRED vantle_installed LABELS install SKIP_RETURN_CODE 77)

find_program(DESKTOP_FILE_VALIDATE desktop-file-validate REQUIRED)
add_test(NAME install_desktop_entry_valid
         COMMAND ${DESKTOP_FILE_VALIDATE} ${install_test_root}/root/usr/share/applications/app.vantle.desktop)
find_program(APPSTREAMCLI appstreamcli REQUIRED)
add_test(NAME install_metainfo_valid
         COMMAND ${APPSTREAMCLI} validate --no-net ${install_test_root}/root/usr/share/metainfo/app.vantle.metainfo.xml)
set_tests_properties(install_desktop_entry_valid install_metainfo_valid PROPERTIES
  FIXTURES_REQUIRED vantle_installed LABELS install)

# The Debian package, built through the `package` target, unpacked into a
# throw-away root and started under Xvfb like the other desktop tests.
if(VANTLE_DESKTOP_TESTS AND XVFB AND DBUS_RUN_SESSION)
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE deb_architecture
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(deb_file ${CMAKE_BINARY_DIR}/${CPACK_PACKAGE_NAME}_${PROJECT_VERSION}_${deb_architecture}.deb)
  add_test(NAME deb_build COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target package)
  set_tests_properties(deb_build PROPERTIES FIXTURES_SETUP vantle_deb RUN_SERIAL TRUE LABELS desktop TIMEOUT 300)
  add_test(NAME desktop_deb
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/support/as-ordinary-user.sh
                   bash ${CMAKE_SOURCE_DIR}/tests/support/with-xvfb.sh -screen 0 1280x800x24 -nolisten tcp --
                   ${DBUS_RUN_SESSION} -- bash ${CMAKE_SOURCE_DIR}/tests/install/deb_test.sh)
  set_tests_properties(desktop_deb PROPERTIES
    FIXTURES_REQUIRED vantle_deb
    RUN_SERIAL TRUE
    LABELS desktop
    TIMEOUT 180
    ENVIRONMENT "VANTLE_DEB=${deb_file};VANTLE_VERSION=${PROJECT_VERSION}")
endif()
