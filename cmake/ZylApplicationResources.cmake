# What zyl-stream loads from its resources folder (<build>/share/zyl-stream
# in the build tree, <prefix>/share/zyl-stream installed): logo, icons,
# pictures and fonts. Each is made by a target of the layer that draws it,
# and each is a dependency of zyl-stream itself, so a build of that one
# target (./scripts/run.sh) holds all of them.

# zyl_application_resources(<target> <files...>): <target> makes <files>.
function(zyl_application_resources target)
  set_property(GLOBAL APPEND PROPERTY ZYL_APPLICATION_RESOURCE_TARGETS ${target})
  set_property(GLOBAL APPEND PROPERTY ZYL_APPLICATION_RESOURCE_FILES ${ARGN})
endfunction()

# zyl_application_loads_resources(<executable>), once every folder is read:
# <executable> depends on every resource target, and
# <build>/application-resources.txt lists the files, one a line.
function(zyl_application_loads_resources executable)
  get_property(targets GLOBAL PROPERTY ZYL_APPLICATION_RESOURCE_TARGETS)
  get_property(files GLOBAL PROPERTY ZYL_APPLICATION_RESOURCE_FILES)
  add_dependencies(${executable} ${targets})
  list(REMOVE_DUPLICATES files)
  list(JOIN files "\n" listing)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/application-resources.txt CONTENT "${listing}\n")
  if(ZYL_BUILD_TESTS)
    add_test(NAME app.resources-built-with-zyl-stream
      COMMAND ${PROJECT_SOURCE_DIR}/scripts/application-resources.sh --graph ${CMAKE_BINARY_DIR})
    set_tests_properties(app.resources-built-with-zyl-stream PROPERTIES LABELS shell)
  endif()
endfunction()
