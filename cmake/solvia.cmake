# Include folders. Headers are named from src/ ("lib/http/request.h"), but no target sees src/
# whole: each library publishes the headers of its own folder under an include root of its own,
# build/include/<target>/, made of links to those headers. A target sees its own headers and
# those of the libraries it links, so an include of a library it does not depend on fails to
# compile. A folder's "internal/" headers are linked into a second root that only the folder's
# own targets (the library, its tests and fuzzers) see; its "testing/" headers (test records and
# fixtures) into a third that only the folder's tests and fuzzers see.

# solvia_publish_headers(NAME [HEADERS file ...]): the include roots of the target NAME, for the
# headers of the current folder (or the given ones, for a folder holding several targets).
function(solvia_publish_headers name)
  cmake_parse_arguments(arg "" "" "HEADERS" ${ARGN})
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  if(arg_HEADERS)
    set(headers ${arg_HEADERS})
  else()
    file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
      ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.inc)
  endif()
  set(root ${CMAKE_BINARY_DIR}/include/${name})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/${rel})
  foreach(header IN LISTS headers)
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${root}/${rel}/${header} SYMBOLIC)
  endforeach()
  get_target_property(type ${name} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${name} INTERFACE ${root})
  else()
    target_include_directories(${name} PUBLIC ${root})
  endif()
  if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/internal)
    set(private ${CMAKE_BINARY_DIR}/include/${name}.internal)
    file(REMOVE_RECURSE ${private})
    file(MAKE_DIRECTORY ${private}/${rel})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/internal ${private}/${rel}/internal SYMBOLIC)
    target_include_directories(${name} PRIVATE ${private})
    set_property(DIRECTORY APPEND PROPERTY SOLVIA_INTERNAL_ROOTS ${private})
  endif()
  if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/testing)
    set(testing ${CMAKE_BINARY_DIR}/include/${name}.testing)
    file(REMOVE_RECURSE ${testing})
    file(MAKE_DIRECTORY ${testing}/${rel})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/testing ${testing}/${rel}/testing SYMBOLIC)
    set_property(DIRECTORY APPEND PROPERTY SOLVIA_INTERNAL_ROOTS ${testing})
  endif()
endfunction()

# The internal and testing roots of the current folder's libraries, for its tests and fuzzers.
function(solvia_see_internal name)
  get_property(roots DIRECTORY PROPERTY SOLVIA_INTERNAL_ROOTS)
  if(roots)
    target_include_directories(${name} PRIVATE ${roots})
  endif()
endfunction()

# solvia_library(NAME SOURCES ... DEPS ...): a static library publishing the headers of its folder.
function(solvia_library name)
  cmake_parse_arguments(arg "" "" "SOURCES;DEPS;HEADERS" ${ARGN})
  add_library(${name} STATIC ${arg_SOURCES})
  solvia_publish_headers(${name} HEADERS ${arg_HEADERS})
  target_link_libraries(${name} PUBLIC ${arg_DEPS})
endfunction()

# solvia_test(NAME SOURCES ... DEPS ... [LABELS ...]): a GoogleTest binary registered with ctest.
# Tests labelled "db" read the throwaway database's address from SOLVIA_TEST_DB_CONNECTION.
# Besides its libraries' headers a test sees the shared test helpers under tests/.
function(solvia_test name)
  cmake_parse_arguments(arg "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${arg_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  solvia_see_internal(${name})
  target_link_libraries(${name} PRIVATE ${arg_DEPS} GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    PROPERTIES LABELS "${arg_LABELS}")
endfunction()

# solvia_fuzzer(NAME SOURCES ... DEPS ...): a libFuzzer target, built only with SOLVIA_FUZZ under
# clang. Its seed corpus is the folder corpus/NAME beside it (and a libFuzzer dictionary NAME.dict,
# if there is one). A ctest labelled "fuzz" runs every seed and a few thousand mutations of them,
# so a crash once found and fixed stays fixed; what it finds new goes to the build folder, never
# into the committed corpus.
function(solvia_fuzzer name)
  cmake_parse_arguments(arg "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT SOLVIA_FUZZ)
    return()
  endif()
  add_executable(${name} ${arg_SOURCES})
  solvia_see_internal(${name})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${arg_DEPS})
  add_dependencies(fuzzers ${name})
  set(seeds ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  set(found ${CMAKE_CURRENT_BINARY_DIR}/${name}.corpus)
  file(MAKE_DIRECTORY ${found})
  set(options -runs=4000 -seed=1 -max_len=8192 -timeout=10 -artifact_prefix=${found}/)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${name}.dict)
    list(APPEND options -dict=${CMAKE_CURRENT_SOURCE_DIR}/${name}.dict)
  endif()
  add_test(NAME ${name} COMMAND ${name} ${options} ${found} ${seeds}
           WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${name} PROPERTIES LABELS fuzz ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1")
endfunction()
