# kvx_warnings(target): the project's warning set, errors in CI.
function(kvx_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
    -Wnon-virtual-dtor -Wcast-align -Woverloaded-virtual -Wformat=2)
  if(KVX_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# kvx_module(name SOURCES ... DEPS ...): one static library per module.
# Headers are included as "<module>/<file>.h" from src/.
function(kvx_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${M_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${M_DEPS})
  kvx_warnings(${name})
endfunction()

# kvx_tests(name SOURCES ... DEPS ...): one GoogleTest binary per module,
# each test registered with ctest.
function(kvx_tests name)
  cmake_parse_arguments(T "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_DEPS} kvx_testsupport GTest::gtest GTest::gtest_main GTest::gmock)
  kvx_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "KVX_TEST_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
endfunction()
