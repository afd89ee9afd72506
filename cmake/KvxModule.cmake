# kvx_warnings(target): the project's warning set, errors in CI.
function(kvx_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
    -Wnon-virtual-dtor -Wcast-align -Woverloaded-virtual -Wformat=2)
  if(KVX_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# kvx_module(name SOURCES ... DEPS ...): one static library per module.
# Headers are included as "<module>/<file>.h", where <module> is a folder of
# src/ (or a nested one, "ui/kit"). A library sees only its own folder and the folders of the modules it
# depends on, directly or through them: its include path is a folder of the
# build tree holding one link per visible module, so an include of a module
# above it fails to build. Users of the library (other modules, tests,
# programs) see the same folders.
#
# The module's folder is the folder of the CMakeLists.txt that calls this;
# several libraries may share one (kvx_patch and kvx_patchwriter). Every kvx_
# dependency must be defined before its users.
function(kvx_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS" ${ARGN})
  # The folder below src/, which may be nested ("ui/kit").
  file(RELATIVE_PATH own_folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  set(visible ${own_folder})
  foreach(dep IN LISTS M_DEPS)
    if(dep MATCHES "^kvx_" AND NOT TARGET ${dep})
      message(FATAL_ERROR "${name}: dependency ${dep} is not defined yet")
    endif()
    if(TARGET ${dep})
      get_target_property(dep_visible ${dep} KVX_VISIBLE_MODULES)
      if(dep_visible)
        list(APPEND visible ${dep_visible})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES visible)
  list(SORT visible)

  set(include_dir ${PROJECT_BINARY_DIR}/include/${name})
  # Rebuilt at every configure, so a dependency removed from DEPS is gone.
  file(REMOVE_RECURSE ${include_dir})
  file(MAKE_DIRECTORY ${include_dir})
  foreach(module IN LISTS visible)
    # A module inside another visible one ("ui/kit" in "ui") is reached
    # through the outer link already.
    set(covered FALSE)
    foreach(outer IN LISTS visible)
      string(FIND "${module}" "${outer}/" at)
      if(at EQUAL 0)
        set(covered TRUE)
      endif()
    endforeach()
    if(NOT covered)
      get_filename_component(parent ${include_dir}/${module} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${module} ${include_dir}/${module} SYMBOLIC)
    endif()
  endforeach()

  add_library(${name} STATIC ${M_SOURCES})
  set_target_properties(${name} PROPERTIES KVX_VISIBLE_MODULES "${visible}")
  target_include_directories(${name} PUBLIC ${include_dir})
  target_link_libraries(${name} PUBLIC ${M_DEPS})
  kvx_warnings(${name})
endfunction()

# kvx_tests(name SOURCES ... DEPS ...): one GoogleTest binary per module,
# each test registered with ctest. It sees the modules of its DEPS (and
# theirs) and the test helpers below tests/.
function(kvx_tests name)
  cmake_parse_arguments(T "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_DEPS} kvx_testsupport GTest::gtest GTest::gtest_main GTest::gmock)
  kvx_warnings(${name})
  # Labelled by binary, so that a preset can run a chosen few (tsan in CI).
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "KVX_TEST_BIN_DIR=${CMAKE_BINARY_DIR}/bin" LABELS ${name})
endfunction()
