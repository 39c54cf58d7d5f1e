# Targets are made from the sources found in their folders, so new files need
# no edit here. A target whose folders hold no source yet is not made.
# A program's main() lives in main.cpp: libraries leave main.cpp out, so a
# program folder can hold both the program's library and its main.

include(${CMAKE_CURRENT_LIST_DIR}/Sources.cmake)

function(_lmx_sources out)
  set(files)
  foreach(dir IN LISTS ARGN)
    lmx_glob(found ${CMAKE_SOURCE_DIR}/${dir} *.cpp)
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

function(_lmx_library_sources out)
  _lmx_sources(files ${ARGN})
  list(FILTER files EXCLUDE REGEX "/main\\.cpp$")
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# lmx_library(name dir... LINK dep...)
function(lmx_library name)
  cmake_parse_arguments(A "" "" "LINK" ${ARGN})
  _lmx_library_sources(src ${A_UNPARSED_ARGUMENTS})
  if(src)
    add_library(${name} STATIC ${src})
  else()
    add_library(${name} INTERFACE)
  endif()
  get_target_property(kind ${name} TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_LINK})
  else()
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${A_LINK})
  endif()
endfunction()

# lmx_program(name dir... [MAIN_ONLY] LINK dep...): MAIN_ONLY takes just the
# folder's main.cpp, the rest being the program's library.
function(lmx_program name)
  cmake_parse_arguments(A "MAIN_ONLY" "" "LINK" ${ARGN})
  _lmx_sources(src ${A_UNPARSED_ARGUMENTS})
  if(A_MAIN_ONLY)
    list(FILTER src INCLUDE REGEX "/main\\.cpp$")
  endif()
  if(src)
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE ${A_LINK})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  endif()
endfunction()

# lmx_test(name dir... LINK dep...): one GoogleTest program per folder group;
# the folders are given as the source folders they test, found under tests/.
function(lmx_test name)
  cmake_parse_arguments(A "" "" "LINK" ${ARGN})
  set(dirs)
  foreach(d IN LISTS A_UNPARSED_ARGUMENTS)
    list(APPEND dirs tests/${d})
  endforeach()
  _lmx_sources(src ${dirs})
  if(src)
    add_executable(${name} ${src} ${CMAKE_SOURCE_DIR}/tests/support/lock_scope.cpp
                   ${CMAKE_SOURCE_DIR}/tests/support/own_runtime_dir.cpp)
    target_link_libraries(${name} PRIVATE ${A_LINK} GTest::gtest_main GTest::gmock)
    target_compile_definitions(${name} PRIVATE
      LMX_SOURCE_DIR="${CMAKE_SOURCE_DIR}" LMX_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
      LMX_SHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
    # One value a property: a list would be split into names and values.
    # No session bus is started on demand for the programs a test shows on
    # a screen of its own: it would outlive the test. A test that needs one
    # gives its own.
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
                 ENVIRONMENT_MODIFICATION "DBUS_SESSION_BUS_ADDRESS=set:disabled:")
  endif()
endfunction()

# lmx_bench(name dir... LINK dep...)
function(lmx_bench name)
  cmake_parse_arguments(A "" "" "LINK" ${ARGN})
  _lmx_sources(src ${A_UNPARSED_ARGUMENTS})
  if(src)
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE ${A_LINK} benchmark::benchmark benchmark::benchmark_main)
    target_compile_definitions(${name} PRIVATE LMX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  endif()
endfunction()
