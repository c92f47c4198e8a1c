# The real bw CLI against the loopback test server, each test in a network
# namespace of its own (run_in_private_network.sh). The CLI is installed by
# scripts/install-bw-cli into <build>/bw-cli, which `make test` does first;
# without it bwserver_cli fails and says so. Nothing compiled runs here, so
# the sanitizer build leaves these to the main one.
if(VANTLE_SANITIZE)
  return()
endif()

set(bwserver_dir ${CMAKE_SOURCE_DIR}/tests/bwserver)
set(bwserver_network bash ${bwserver_dir}/run_in_private_network.sh)

add_test(NAME bwserver_cli COMMAND ${bwserver_network} bash ${bwserver_dir}/bw_cli_test.sh)
set_tests_properties(bwserver_cli PROPERTIES
  LABELS bwserver
  RUN_SERIAL TRUE
  TIMEOUT 300
  ENVIRONMENT "BW_CLI=${CMAKE_BINARY_DIR}/bw-cli/node_modules/.bin/bw")

add_test(NAME bwserver_server COMMAND ${bwserver_network} /usr/bin/python3 ${bwserver_dir}/server_test.py)
set_tests_properties(bwserver_server PROPERTIES LABELS bwserver TIMEOUT 60)

# The resident `bw serve` of the real CLI behind the harness: the fast path,
# serve refused or killed, a sign-out and a second sign-in.
add_test(NAME bwserver_resident_serve
         COMMAND ${bwserver_network} /usr/bin/python3 ${bwserver_dir}/resident_serve_test.py)
set_tests_properties(bwserver_resident_serve PROPERTIES
  LABELS bwserver
  RUN_SERIAL TRUE
  TIMEOUT 300
  ENVIRONMENT "BW_CLI=${CMAKE_BINARY_DIR}/bw-cli/node_modules/.bin/bw;VANTLE_HARNESS=$<TARGET_FILE:vantle-harness>")
