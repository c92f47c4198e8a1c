# Each fuzz target's saved inputs (seeds in corpus/, past findings in
# regressions/) run through the target with the product's compiler: one
# CTest test per target. libFuzzer itself runs only under `make fuzz`.
include(${CMAKE_SOURCE_DIR}/fuzz/targets.cmake)
foreach(target IN LISTS VANTLE_FUZZ_TARGETS)
  add_executable(${target}_replay ${CMAKE_SOURCE_DIR}/fuzz/${target}_fuzz.cpp
                                  ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
  target_link_libraries(${target}_replay PRIVATE vantle_shell)
  set(inputs ${CMAKE_SOURCE_DIR}/fuzz/corpus/${target})
  if(EXISTS ${CMAKE_SOURCE_DIR}/fuzz/regressions/${target})
    list(APPEND inputs ${CMAKE_SOURCE_DIR}/fuzz/regressions/${target})
  endif()
  add_test(NAME fuzz_replay_${target} COMMAND ${target}_replay ${inputs})
  set_tests_properties(fuzz_replay_${target} PROPERTIES LABELS fuzz TIMEOUT 120)
endforeach()
