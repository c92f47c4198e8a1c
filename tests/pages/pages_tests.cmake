# Page tests: the real pages in the real engine, driven through WebKitWebDriver
# (tests/pages/pagekit.py), each script under its own virtual X server and
# private session bus, one at a time (label "pages").
find_program(XVFB Xvfb)
find_program(DBUS_RUN_SESSION dbus-run-session)
find_program(WEBKIT_WEBDRIVER WebKitWebDriver)
if(NOT XVFB OR NOT DBUS_RUN_SESSION OR NOT WEBKIT_WEBDRIVER)
  message(WARNING "Xvfb, dbus-run-session or WebKitWebDriver missing: page tests are not registered")
  return()
endif()

function(vantle_page_test name script)
  add_test(NAME pages_${name}
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/support/as-ordinary-user.sh
                   bash ${CMAKE_SOURCE_DIR}/tests/support/with-xvfb.sh -screen 0 1280x800x24 -nolisten tcp --
                   ${DBUS_RUN_SESSION} -- bash ${CMAKE_SOURCE_DIR}/tests/pages/run_page_test.sh ${script})
  set_tests_properties(pages_${name} PROPERTIES
    RUN_SERIAL TRUE
    LABELS pages
    TIMEOUT 300
    ENVIRONMENT "VANTLE=$<TARGET_FILE:vantle>;VANTLE_VERSION=${PROJECT_VERSION}")
endfunction()

vantle_page_test(overlay overlay_pages.py)
vantle_page_test(terms terms_pages.py)
vantle_page_test(settings settings_pages.py)
