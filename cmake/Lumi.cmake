# Small helpers shared by every folder's CMakeLists.txt.

# lumi_library(NAME [SHARED] SOURCES a.cpp ... [LIBS x y] [PUBLIC_LIBS x y])
# A static library (or shared with SHARED) whose headers are included as "folder/file.h"
# from the top of the tree.
function(lumi_library name)
  cmake_parse_arguments(A "SHARED" "" "SOURCES;LIBS;PUBLIC_LIBS" ${ARGN})
  if(A_SHARED)
    add_library(${name} SHARED ${A_SOURCES})
  else()
    add_library(${name} STATIC ${A_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS} PUBLIC ${A_PUBLIC_LIBS})
endfunction()

# lumi_glob(VAR dir) : every .cpp/.c directly in dir (relative to the current source dir).
function(lumi_glob var dir)
  file(GLOB files CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.c)
  set(${var} ${files} PARENT_SCOPE)
endfunction()

# No session bus in tests (a test that wants one starts its own): left unset, the bus library
# starts one by forking the test's many-threaded process, whose child can hang for ever on a lock
# the sanitizer's allocator held at the fork, keeping the test's pipes open.
set(LUMI_TEST_ENV
  "QT_QPA_PLATFORM=offscreen"
  "DBUS_SESSION_BUS_ADDRESS=disabled:"
  "SDL_AUDIODRIVER=dummy"
  "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0"
  "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  "LUMI_PROGRAM_DIR=${LUMI_BIN_DIR}"
  "LUMI_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
  "LUMI_VIRTUAL_CAMERA=1"
  "LUMI_VIRTUAL_MIC_TONE=1")

# lumi_test(NAME SOURCES a.cpp ... LIBS x y [QT] [TIMEOUT s] [LABELS l] [WRAPPER cmd args...])
# One GoogleTest executable, run by CTest. QT gives it a main() that creates the Qt application
# object first (offscreen in tests); otherwise a plain one. WRAPPER runs it through a command (for
# instance under a virtual X display).
function(lumi_test name)
  cmake_parse_arguments(A "QT" "TIMEOUT" "SOURCES;LIBS;LABELS;WRAPPER" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  _lumi_test_program(${name} "${A_QT}" "${A_LIBS}")
  _lumi_add_test(${name} "${A_TIMEOUT}" "${A_LABELS}" ${A_WRAPPER} $<TARGET_FILE:${name}> --gtest_color=no)
endfunction()

# LUMI_TEST_CODE_OPTIONS: compile options of the tests' own code only (the code under test keeps
# the build's): the test build compiles its tests unoptimised, which costs the compiler a third
# less and the sanitizers see the same.
set(LUMI_TEST_CODE_OPTIONS "" CACHE STRING "Compile options of the tests' own code")

function(_lumi_test_program name qt libs)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMI_TEST_BIN_DIR})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(${name} PRIVATE ${LUMI_TEST_CODE_OPTIONS})
  if(qt)
    target_link_libraries(${name} PRIVATE ${libs} lumi_test_main_qt GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE ${libs} lumi_test_main GTest::gtest GTest::gmock)
  endif()
endfunction()

function(_lumi_add_test name timeout labels)
  add_test(NAME ${name} COMMAND ${ARGN})
  if(NOT timeout)
    set(timeout 300)
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${LUMI_TEST_ENV}" TIMEOUT ${timeout})
  # CTest starts the costliest tests first; a fresh build has no record of earlier runs, so the
  # long ones are named in LUMI_TEST_COSTS (name, seconds).
  list(FIND LUMI_TEST_COSTS ${name} at)
  if(at GREATER -1)
    math(EXPR at "${at} + 1")
    list(GET LUMI_TEST_COSTS ${at} cost)
    set_tests_properties(${name} PROPERTIES COST ${cost})
  endif()
  if(labels)
    set_tests_properties(${name} PROPERTIES LABELS "${labels}")
  endif()
endfunction()

# lumi_tests_per_file(PREFIX LIBS x y [QT] [TIMEOUT s] [ALONE stem ...])
# Every *_test.cpp in the current source folder is a test of its own, named PREFIX_<file stem>,
# which builds, runs and fails on its own. The files of one folder are linked into one program,
# PREFIX_tests, that each test asks for its file's tests alone; the target PREFIX_<file stem> is
# that file's object library, so a folder can give one file more libraries, definitions or
# dependencies. A stem named under ALONE gets a program of its own (a file that needs a library
# the others must not load).
function(lumi_tests_per_file prefix)
  cmake_parse_arguments(A "QT" "TIMEOUT" "LIBS;ALONE" ${ARGN})
  file(GLOB files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  set(program ${prefix}_tests)
  set(units)
  foreach(f IN LISTS files)
    get_filename_component(file_name ${f} NAME)
    get_filename_component(stem ${f} NAME_WE)
    string(REGEX REPLACE "_test$" "" stem ${stem})
    set(name ${prefix}_${stem})
    if(stem IN_LIST A_ALONE)
      add_executable(${name} ${f})
      _lumi_test_program(${name} "${A_QT}" "${A_LIBS}")
      _lumi_add_test(${name} "${A_TIMEOUT}" "" $<TARGET_FILE:${name}> --gtest_color=no)
      continue()
    endif()
    add_library(${name} OBJECT ${f})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    target_compile_options(${name} PRIVATE ${LUMI_TEST_CODE_OPTIONS})
    target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock)
    if(A_QT)
      target_link_libraries(${name} PRIVATE Qt6::Widgets)
    endif()
    list(APPEND units ${name})
    _lumi_add_test(${name} "${A_TIMEOUT}" "" $<TARGET_FILE:${program}> --gtest_color=no
      --lumi_unit=${file_name})
  endforeach()
  if(units)
    add_executable(${program})
    _lumi_test_program(${program} "${A_QT}" "${A_LIBS};${units}")
  endif()
endfunction()

# Precompiled headers (the test build): the standard library's most used headers for every C++
# target of ours, and the test framework besides for the tests. Each is compiled once, by a target
# of its own, and every other target reuses it (a target whose flags differ from the
# reused header's, such as hidden visibility, compiles its headers as usual).
set(LUMI_PCH_STD <algorithm> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring>
  <deque> <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional> <string>
  <string_view> <thread> <utility> <vector>)

function(_lumi_pch_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _lumi_pch_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(lumi_apply_pch)
  if(NOT LUMI_PCH)
    return()
  endif()
  add_library(lumi_pch_std OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch_anchor.cpp)
  target_precompile_headers(lumi_pch_std PRIVATE ${LUMI_PCH_STD})
  set(test_pch)
  if(TARGET GTest::gtest)
    set(test_pch lumi_pch_test)
    add_library(lumi_pch_test OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch_anchor.cpp)
    target_precompile_headers(lumi_pch_test PRIVATE ${LUMI_PCH_STD} <gtest/gtest.h> <gmock/gmock.h>)
    target_compile_options(lumi_pch_test PRIVATE ${LUMI_TEST_CODE_OPTIONS})
    target_link_libraries(lumi_pch_test PRIVATE GTest::gtest GTest::gmock)
  endif()
  _lumi_pch_targets(${PROJECT_SOURCE_DIR} targets)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$"
       OR t MATCHES "^lumi_pch_")
      continue()
    endif()
    get_target_property(vis ${t} CXX_VISIBILITY_PRESET)
    if(vis)
      continue()
    endif()
    get_target_property(libs ${t} LINK_LIBRARIES)
    if(test_pch AND "GTest::gtest" IN_LIST libs)
      target_precompile_headers(${t} REUSE_FROM ${test_pch})
    else()
      target_precompile_headers(${t} REUSE_FROM lumi_pch_std)
    endif()
  endforeach()
endfunction()
