# zyl_component_tests(<component> <libraries...>
#                     [AREA <label> <gtest-filter> [AREA_LOCK <resource> | AREA_NETNS]]...
#                     [FIXTURE <ctest-fixture>] [LOCK <resource>]
#                     [PRIVATE_NETWORK | PRIVATE_PROCESSES] [SLOW_NETNS] [NETNS_AREA <label>]
#                     [TIMEOUT <seconds>])
#
# One test executable per component, built from tests/*.cpp, registered with
# CTest through gtest_discover_tests and labelled with the component name.
# Each AREA labels the tests its gtest filter selects "<component>.<label>"
# instead (for example AREA stream-protocol "Hello*:Capability*"); ctest -L
# takes a regular expression, so both `ctest -L <component>` and
# `ctest -L <label>` select them. (A test can carry only one label here:
# gtest_discover_tests splits list-valued properties.)
# FIXTURE makes every test of the component require that CTest fixture
# (a server the fixture's setup test starts, for example); LOCK makes them
# hold a CTest resource lock (one shared screen, for example); AREA_LOCK
# right after an AREA makes only that area's tests hold it (a fixed port,
# for example). A test holds one lock at most: LOCK and AREA_LOCK exclude
# each other. AREA_NETNS right after an AREA treats its tests as the InNetns
# suites below (they run sessions in network namespaces of their own).
# PRIVATE_NETWORK runs the executable (its listing too) in a network
# namespace of its own with only loopback up (tests/support/private_network.sh),
# so tests that bind the host's fixed ports never meet a host running on the
# machine, or each other. PRIVATE_PROCESSES runs it in a process table of its
# own (tests/support/private_processes.sh), so tests that look through this
# user's processes never see another test's.
# Test suites whose name ends in "InNetns" create network namespaces of
# their own (each with a unique name, so they run side by side) and run
# whole sessions in them: CTest counts each as ZYL_NETNS_TEST_PROCESSORS processors.
# With SLOW_NETNS, those ending in "SlowInNetns" carry "<component>.slow"
# instead, so `ctest -L slow` selects them too. NETNS_AREA labels the other
# InNetns suites "<component>.<label>", for an area whose tests need one.
# TIMEOUT is each test's own limit (default ZYL_TEST_TIMEOUT, and at least
# ZYL_NETNS_TEST_TIMEOUT for the InNetns suites), a few times the longest
# normal run on a loaded machine, so a hang costs minutes, not the whole
# run's back-stop.
include(GoogleTest)

set(ZYL_TEST_TIMEOUT 120 CACHE STRING "Seconds a test may run unless its component says otherwise")
set(ZYL_NETNS_TEST_TIMEOUT 600 CACHE STRING "Seconds a test that runs sessions in network namespaces may run")
set(ZYL_NETNS_TEST_PROCESSORS 2)

function(zyl_component_tests component)
  if(NOT ZYL_BUILD_TESTS)
    return()
  endif()
  set(libraries)
  set(areas)
  set(filters)
  set(area_locks)
  set(component_lock)
  set(mode libraries)
  set(pending_label)
  set(fixture_properties)
  set(private_network FALSE)
  set(private_processes FALSE)
  set(slow_netns FALSE)
  set(netns_label ${component})
  set(timeout ${ZYL_TEST_TIMEOUT})
  foreach(argument IN LISTS ARGN)
    if(argument STREQUAL "PRIVATE_NETWORK")
      set(private_network TRUE)
    elseif(argument STREQUAL "PRIVATE_PROCESSES")
      set(private_processes TRUE)
    elseif(argument STREQUAL "SLOW_NETNS")
      set(slow_netns TRUE)
    elseif(argument STREQUAL "AREA")
      set(mode area_label)
    elseif(argument STREQUAL "NETNS_AREA")
      set(mode netns_area)
    elseif(mode STREQUAL "netns_area")
      set(netns_label ${component}.${argument})
      set(mode libraries)
    elseif(argument STREQUAL "FIXTURE")
      set(mode fixture)
    elseif(argument STREQUAL "TIMEOUT")
      set(mode timeout)
    elseif(mode STREQUAL "timeout")
      set(timeout ${argument})
      set(mode libraries)
    elseif(argument STREQUAL "LOCK")
      set(mode lock)
    elseif(argument STREQUAL "AREA_NETNS")
      if(NOT mode STREQUAL "area_closed")
        message(FATAL_ERROR "zyl_component_tests(${component}): AREA_NETNS must follow an AREA")
      endif()
      list(POP_BACK area_locks)
      list(APPEND area_locks NETNS)
      set(mode libraries)
    elseif(argument STREQUAL "AREA_LOCK")
      if(NOT mode STREQUAL "area_closed")
        message(FATAL_ERROR "zyl_component_tests(${component}): AREA_LOCK must follow an AREA")
      endif()
      set(mode area_lock)
    elseif(mode STREQUAL "area_lock")
      list(POP_BACK area_locks)
      list(APPEND area_locks ${argument})
      set(mode libraries)
    elseif(mode STREQUAL "fixture")
      list(APPEND fixture_properties FIXTURES_REQUIRED ${argument})
      set(mode libraries)
    elseif(mode STREQUAL "lock")
      list(APPEND fixture_properties RESOURCE_LOCK ${argument})
      set(component_lock ${argument})
      set(mode libraries)
    elseif(mode STREQUAL "area_label")
      set(pending_label ${argument})
      set(mode area_filter)
    elseif(mode STREQUAL "area_filter")
      list(APPEND areas ${pending_label})
      list(APPEND filters "${argument}")
      list(APPEND area_locks NONE)
      set(mode area_closed)
    else()
      list(APPEND libraries ${argument})
      set(mode libraries)
    endif()
  endforeach()
  set(used_area_locks ${area_locks})
  list(REMOVE_ITEM used_area_locks NONE NETNS)
  if(component_lock AND used_area_locks)
    message(FATAL_ERROR "zyl_component_tests(${component}): LOCK and AREA_LOCK exclude each other")
  endif()

  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT test_sources)
    return()
  endif()
  string(REPLACE "-" "_" target "zyl_${component}_tests")
  add_executable(${target} ${test_sources})
  target_link_libraries(${target} PRIVATE ${libraries} zyl_test_support zyl_test_process_setup GTest::gtest GTest::gmock
                                          GTest::gtest_main)
  set(environment "ZYL_TEST_DATA_DIR=${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  if(private_network)
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tests/support/private_network.sh)
  elseif(private_processes)
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tests/support/private_processes.sh)
  endif()

  set(netns_timeout ${timeout})
  if(netns_timeout LESS ZYL_NETNS_TEST_TIMEOUT)
    set(netns_timeout ${ZYL_NETNS_TEST_TIMEOUT})
  endif()
  set(netns_properties PROCESSORS ${ZYL_NETNS_TEST_PROCESSORS} TIMEOUT ${netns_timeout} ENVIRONMENT ${environment}
                       ${fixture_properties})
  list(APPEND fixture_properties TIMEOUT ${timeout})
  set(netns_suites "*InNetns.*")
  if(slow_netns)
    set(slow_suites "*SlowInNetns.*")
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_FILTER "${netns_suites}-${slow_suites}"
      PROPERTIES LABELS ${netns_label} ${netns_properties})
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_FILTER "${slow_suites}"
      PROPERTIES LABELS ${component}.slow ${netns_properties})
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_FILTER "${netns_suites}"
      PROPERTIES LABELS ${netns_label} ${netns_properties})
  endif()
  if(areas)
    list(JOIN filters ":" all_areas)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${all_areas}:${netns_suites}"
      PROPERTIES LABELS ${component} ENVIRONMENT ${environment} ${fixture_properties})
    foreach(label filter lock IN ZIP_LISTS areas filters area_locks)
      if(lock STREQUAL "NETNS")
        set(area_properties ${netns_properties})
      else()
        set(area_properties ENVIRONMENT ${environment} ${fixture_properties})
      endif()
      if(NOT lock STREQUAL "NONE" AND NOT lock STREQUAL "NETNS")
        list(APPEND area_properties RESOURCE_LOCK ${lock})
      endif()
      gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_FILTER "${filter}-${netns_suites}"
        PROPERTIES LABELS "${component}.${label}" ${area_properties})
    endforeach()
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${netns_suites}"
      PROPERTIES LABELS ${component} ENVIRONMENT ${environment} ${fixture_properties})
  endif()
endfunction()

# zyl_folder_library(<name> [PUBLIC <libraries...>] [PRIVATE <libraries...>])
#
# The library of one folder: its *.cpp and impl/*.cpp, or an interface
# library when the folder holds headers only. Defines zyl_<name> and the
# alias zyl::<name>; headers are included from the repository root.
function(zyl_folder_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PUBLIC;PRIVATE")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/impl/*.cpp)
  set(target zyl_${name})
  if(sources)
    add_library(${target} ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${arg_PUBLIC} PRIVATE ${arg_PRIVATE})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${arg_PUBLIC} ${arg_PRIVATE})
  endif()
  add_library(zyl::${name} ALIAS ${target})
endfunction()
