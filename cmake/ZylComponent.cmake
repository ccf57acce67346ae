# zyl_component_tests(<component> <libraries...>)
# One test executable per component, built from tests/*.cpp, registered with
# CTest through gtest_discover_tests and labelled with the component name.
include(GoogleTest)

function(zyl_component_tests component)
  if(NOT ZYL_BUILD_TESTS)
    return()
  endif()
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT test_sources)
    return()
  endif()
  set(target zyl_${component}_tests)
  string(REPLACE "-" "_" target ${target})
  add_executable(${target} ${test_sources})
  target_link_libraries(${target} PRIVATE ${ARGN} zyl_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${component} ENVIRONMENT "ZYL_TEST_DATA_DIR=${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
endfunction()
