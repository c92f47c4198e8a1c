# Journeys: the whole program driven through the X server as a user would
# (tests/journeys/journeykit.py), each script on its own virtual X server
# and private session bus, in a network namespace of its own when the
# machine allows one, one at a time (label "journeys").
find_program(XVFB Xvfb)
find_program(DBUS_RUN_SESSION dbus-run-session)
if(NOT XVFB OR NOT DBUS_RUN_SESSION)
  message(WARNING "Xvfb or dbus-run-session missing: journey tests are not registered")
  return()
endif()

function(vantle_journey_test name script)
  add_test(NAME journeys_${name}
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/bwserver/run_in_private_network.sh
                   bash ${CMAKE_SOURCE_DIR}/tests/support/as-ordinary-user.sh
                   bash ${CMAKE_SOURCE_DIR}/tests/support/with-xvfb.sh -screen 0 1280x800x24 -nolisten tcp --
                   ${DBUS_RUN_SESSION} -- bash ${CMAKE_SOURCE_DIR}/tests/journeys/run_journey.sh ${script})
  set_tests_properties(journeys_${name} PROPERTIES
    RUN_SERIAL TRUE
    LABELS journeys
    TIMEOUT 180
    ENVIRONMENT "VANTLE=$<TARGET_FILE:vantle>;BW_CLI=${CMAKE_BINARY_DIR}/bw-cli/node_modules/.bin/bw")
endfunction()

vantle_journey_test(first_start first_start_journeys.py)
vantle_journey_test(settings settings_journeys.py)
vantle_journey_test(terms terms_journeys.py)
vantle_journey_test(bw_faults bw_faults_journeys.py)
vantle_journey_test(desktop_faults desktop_faults_journeys.py)
vantle_journey_test(privacy privacy_journeys.py)
# Typing into another program's window: a small GTK program of two fields.
add_executable(vantle_typing_target ${CMAKE_SOURCE_DIR}/tests/desktop/typing_target.c)
target_link_libraries(vantle_typing_target PRIVATE PkgConfig::GTK)
add_dependencies(vantle vantle_typing_target)
vantle_journey_test(typing typing_journeys.py)
set_tests_properties(journeys_typing PROPERTIES ENVIRONMENT
  "VANTLE=$<TARGET_FILE:vantle>;TYPING_TARGET=$<TARGET_FILE:vantle_typing_target>")
# The real bw CLI (installed by `make test`) against the loopback server.
vantle_journey_test(real_cli real_cli_journeys.py)

# The same on Wayland sessions: headless sway or GNOME's mutter, each with
# XWayland and one monitor or more, and for the portal journeys the desktop
# portal of Debian with a GlobalShortcuts backend of the tests (or a
# stand-in for newer portal frontends), on a private bus that activates
# nothing. Everything runs as an ordinary user, as on a desktop: the portal
# serves a program of root that it would refuse to one of the user's own.
find_program(SWAY sway)
find_program(MUTTER mutter)
# vantle_wayland_journey_test(NAME sway|mutter SCRIPT [MONITORS])
function(vantle_wayland_journey_test name compositor script)
  add_test(NAME journeys_${name}
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/support/as-ordinary-user.sh
                   ${DBUS_RUN_SESSION} --config-file=${CMAKE_SOURCE_DIR}/tests/desktop/wayland/session-bus.conf
                   -- bash ${CMAKE_SOURCE_DIR}/tests/journeys/run_wayland_journey.sh ${compositor} ${script} ${ARGN})
  set_tests_properties(journeys_${name} PROPERTIES
    RUN_SERIAL TRUE
    LABELS journeys
    TIMEOUT 180
    ENVIRONMENT "VANTLE=$<TARGET_FILE:vantle>")
endfunction()
if(SWAY AND EXISTS /usr/libexec/xdg-desktop-portal)
  vantle_wayland_journey_test(wayland sway wayland_journeys.py)
  vantle_wayland_journey_test(wayland_portal sway portal_journeys.py)
  # Typing into a native Wayland window through the virtual keyboard.
  vantle_wayland_journey_test(wayland_typing sway typing_wayland_journeys.py)
  set_tests_properties(journeys_wayland_typing PROPERTIES ENVIRONMENT
    "VANTLE=$<TARGET_FILE:vantle>;TYPING_TARGET=$<TARGET_FILE:vantle_typing_target>")
else()
  message(WARNING "sway or xdg-desktop-portal missing: the portal journeys are not registered")
endif()
# A key bound in the desktop to `vantle --toggle`, focus loss and the
# monitor with the pointer; the clipboard cleared on time and the session
# ended by a screen lock.
foreach(compositor sway mutter)
  string(TOUPPER ${compositor} found)
  if(${found})
    vantle_wayland_journey_test(${compositor}_toggle ${compositor} toggle_journeys.py 2)
    vantle_wayland_journey_test(${compositor}_privacy ${compositor} privacy_journeys.py)
  else()
    message(WARNING "${compositor} missing: its journeys are not registered")
  endif()
endforeach()
# Typing through the desktop portal's RemoteDesktop on GNOME's compositor,
# with Debian's portal and a backend of the tests, and with a stand-in for
# newer portals that keep the user's answer.
if(MUTTER AND EXISTS /usr/libexec/xdg-desktop-portal)
  vantle_wayland_journey_test(mutter_typing_portal mutter typing_portal_journeys.py)
endif()
