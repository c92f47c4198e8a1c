# Desktop tests: each script runs build/vantle under its own virtual X
# server and private session bus, one at a time (label "desktop").
find_program(XVFB Xvfb)
find_program(DBUS_RUN_SESSION dbus-run-session)
if(NOT XVFB OR NOT DBUS_RUN_SESSION)
  message(WARNING "Xvfb or dbus-run-session missing: desktop tests are not registered")
  return()
endif()

# Each runs as an ordinary user, as people run the program
# (tests/support/as-ordinary-user.sh).
function(vantle_desktop_test name script)
  cmake_parse_arguments(PARSE_ARGV 2 test "" "" "ENVIRONMENT")
  add_test(NAME desktop_${name}
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/support/as-ordinary-user.sh bash ${CMAKE_SOURCE_DIR}/tests/support/with-xvfb.sh -screen 0 1280x800x24 -nolisten tcp --
                   ${DBUS_RUN_SESSION} -- bash ${CMAKE_SOURCE_DIR}/tests/desktop/${script})
  set_tests_properties(desktop_${name} PROPERTIES
    RUN_SERIAL TRUE
    LABELS desktop
    TIMEOUT 120
    ENVIRONMENT "VANTLE=$<TARGET_FILE:vantle>;VANTLE_VERSION=${PROJECT_VERSION};${test_ENVIRONMENT}")
endfunction()

vantle_desktop_test(bridge bridge_test.sh)
vantle_desktop_test(hotkey hotkey_test.sh)
vantle_desktop_test(hotkey_held hotkey_held_test.sh)
vantle_desktop_test(tray tray_test.sh)
# The tray library's own bus connection answered late, as on a loaded machine.
add_library(vantle_late_bus_shim MODULE ${CMAKE_SOURCE_DIR}/tests/desktop/late_bus_shim.c)
target_link_libraries(vantle_late_bus_shim PRIVATE PkgConfig::GIO ${CMAKE_DL_LIBS})
add_dependencies(vantle vantle_late_bus_shim)
vantle_desktop_test(tray_starts tray_starts_test.sh
  ENVIRONMENT "VANTLE_LATE_BUS_SHIM=$<TARGET_FILE:vantle_late_bus_shim>")
set_tests_properties(desktop_tray_starts PROPERTIES TIMEOUT 300)
vantle_desktop_test(no_listen no_listen_test.sh)
vantle_desktop_test(notify_markup notify_markup_test.sh)
vantle_desktop_test(transparency transparency_test.sh)
vantle_desktop_test(close close_test.sh)
vantle_desktop_test(automation automation_test.sh)
vantle_desktop_test(instance instance_test.sh)
# A system that refuses user namespaces to the user: the pages run without
# WebKit's sandbox, and work.
add_executable(vantle_no_user_namespaces ${CMAKE_SOURCE_DIR}/tests/desktop/no_user_namespaces.c)
add_dependencies(vantle vantle_no_user_namespaces)
vantle_desktop_test(sandbox sandbox_test.sh
  ENVIRONMENT "NO_USER_NAMESPACES=$<TARGET_FILE:vantle_no_user_namespaces>")
