# Helpers that every unit's CMakeLists.txt uses.
#
# Sources are collected from the unit's folder. Platform siblings are picked by
# their file name: *_Windows.* and *Win32.* build only for Windows, *_Posix.* only
# for Linux. A unit marked WINDOWS is also part of the cross-compiled Windows
# build of the platform files; every other unit builds only on Linux.

set(VANTOR_WARNINGS -Wall -Wextra)
if(VANTOR_WERROR)
  list(APPEND VANTOR_WARNINGS -Werror)
endif()
# GCC 12's optimiser reports overlapping copies inside libstdc++'s own string
# code that cannot happen (GCC bug 105329); it only shows in optimised builds.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND VANTOR_WARNINGS -Wno-restrict)
endif()

if(VANTOR_FUZZ)
  if(WIN32 OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT CMAKE_C_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VANTOR_FUZZ needs clang: -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
  endif()
  # Everything is instrumented for coverage and checked by the sanitizers;
  # only the fuzz targets link libFuzzer's driver (vantor_fuzzer below).
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  add_custom_target(vantor_fuzzers)
  set_property(GLOBAL PROPERTY VANTOR_FUZZ_TARGETS "")
elseif(VANTOR_SANITIZE AND NOT WIN32)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(WIN32)
  add_link_options(-static -static-libgcc -static-libstdc++)
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
endif()

function(_vantor_platform_filter out_var)
  set(kept)
  foreach(f IN LISTS ARGN)
    get_filename_component(name ${f} NAME_WE)
    if(WIN32)
      if(name MATCHES "_Posix$")
        continue()
      endif()
    else()
      if(name MATCHES "(_Windows|Win32)$")
        continue()
      endif()
    endif()
    list(APPEND kept ${f})
  endforeach()
  set(${out_var} ${kept} PARENT_SCOPE)
endfunction()

# Whether this unit takes part in the current build.
function(_vantor_in_build out_var windows_flag)
  if(WIN32 AND NOT windows_flag)
    set(${out_var} FALSE PARENT_SCOPE)
  else()
    set(${out_var} TRUE PARENT_SCOPE)
  endif()
endfunction()

# Records a unit's target, folder and declared reach for the layer-map check
# (tests/layers), which reads the list vantor_write_unit_map writes.
function(_vantor_record_unit name kind)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE ";" "," deps "${ARGV2}")
  string(REPLACE ";" "," private_deps "${ARGV3}")
  set_property(GLOBAL APPEND PROPERTY VANTOR_UNIT_RECORDS
               "${name}|${kind}|${folder}|${deps}|${private_deps}")
endfunction()

# Writes the recorded units, one a line: target|kind|folder|public reach|
# whole reach (lists separated by commas). The reach is what the build links
# in the end, so links a unit adds with target_link_libraries count too.
# Called once, after every unit was added.
# The target names a link property lists; "$<LINK_ONLY:x>" (a private link
# of a static library) counts only when keep_link_only is true.
function(_vantor_link_names out_var target property keep_link_only)
  get_target_property(items ${target} ${property})
  set(names)
  if(items)
    foreach(item IN LISTS items)
      if(item MATCHES "^\\$<LINK_ONLY:(.*)>$")
        if(keep_link_only)
          list(APPEND names ${CMAKE_MATCH_1})
        endif()
      elseif(NOT item MATCHES "^\\$<")
        list(APPEND names ${item})
      endif()
    endforeach()
  endif()
  set(${out_var} ${names} PARENT_SCOPE)
endfunction()

function(vantor_write_unit_map file)
  get_property(records GLOBAL PROPERTY VANTOR_UNIT_RECORDS)
  set(text "")
  foreach(record IN LISTS records)
    string(REPLACE "|" ";" fields "${record}")
    list(GET fields 0 name)
    list(GET fields 1 kind)
    list(GET fields 2 folder)
    list(GET fields 3 deps)
    list(GET fields 4 private_deps)
    string(REPLACE "," ";" deps "${deps}")
    string(REPLACE "," ";" private_deps "${private_deps}")
    _vantor_link_names(public ${name} INTERFACE_LINK_LIBRARIES FALSE)
    get_target_property(type ${name} TYPE)
    set(linked)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      _vantor_link_names(linked ${name} LINK_LIBRARIES TRUE)
    endif()
    set(all ${deps} ${private_deps} ${public} ${linked})
    list(APPEND public ${deps})
    if(kind STREQUAL "library")
      list(REMOVE_DUPLICATES public)
    else()
      set(public)
    endif()
    list(REMOVE_DUPLICATES all)
    string(REPLACE ";" "," public "${public}")
    string(REPLACE ";" "," all "${all}")
    string(APPEND text "${name}|${kind}|${folder}|${public}|${all}\n")
  endforeach()
  file(WRITE ${file}.new "${text}")
  file(COPY_FILE ${file}.new ${file} ONLY_IF_DIFFERENT)
endfunction()

function(_vantor_collect out_var recurse)
  if(recurse)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  else()
    file(GLOB found CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  endif()
  _vantor_platform_filter(found ${found})
  set(${out_var} ${found} PARENT_SCOPE)
endfunction()

# vantor_library(NAME [WINDOWS] [RECURSE] [SHARED] [INCLUDE_ROOT dir]
#                [DEPS targets...] [PRIVATE_DEPS targets...] [EXCLUDE files...])
# Headers are included by their path from INCLUDE_ROOT (default: the source root),
# e.g. #include "common/src/utils/filesystem/path.h".
function(vantor_library name)
  cmake_parse_arguments(A "WINDOWS;RECURSE;SHARED" "INCLUDE_ROOT" "DEPS;PRIVATE_DEPS;EXCLUDE" ${ARGN})
  _vantor_in_build(in_build "${A_WINDOWS}")
  if(NOT in_build)
    return()
  endif()
  _vantor_record_unit(${name} library "${A_DEPS}" "${A_PRIVATE_DEPS}")
  _vantor_collect(sources "${A_RECURSE}")
  foreach(ex IN LISTS A_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "/${ex}$")
  endforeach()
  if(A_SHARED)
    add_library(${name} SHARED ${sources})
  elseif(sources)
    add_library(${name} STATIC ${sources})
  else()
    add_library(${name} INTERFACE)
  endif()
  if(NOT A_INCLUDE_ROOT)
    set(A_INCLUDE_ROOT ${PROJECT_SOURCE_DIR})
  endif()
  if(sources)
    target_include_directories(${name} PUBLIC ${A_INCLUDE_ROOT})
    target_compile_options(${name} PRIVATE ${VANTOR_WARNINGS})
    target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  else()
    target_include_directories(${name} INTERFACE ${A_INCLUDE_ROOT})
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  endif()
endfunction()

# vantor_test(NAME [WINDOWS] [RECURSE] DEPS targets... [ENVIRONMENT k=v...]
#             [TIMEOUT seconds] [LABELS labels...])
# One GoogleTest executable from the *.cpp files of the folder. On Linux every
# test case becomes its own ctest entry; under Wine the executable runs as one
# entry, since starting Wine once per case would cost seconds each. On Linux
# the executable is also a test of its own, "<name>.whole", in the
# configuration "whole" (see below).
function(vantor_test name)
  cmake_parse_arguments(A "WINDOWS;RECURSE" "TIMEOUT" "DEPS;ENVIRONMENT;LABELS" ${ARGN})
  _vantor_in_build(in_build "${A_WINDOWS}")
  if(NOT in_build)
    return()
  endif()
  _vantor_record_unit(${name} test "${A_DEPS}" "")
  _vantor_collect(sources "${A_RECURSE}")
  add_executable(${name} ${sources})
  target_compile_options(${name} PRIVATE ${VANTOR_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS} vantor_gtest_main)
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  if(WIN32)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT} LABELS "windows;${A_LABELS}")
    if(A_ENVIRONMENT)
      set_tests_properties(${name} PROPERTIES ENVIRONMENT "${A_ENVIRONMENT}")
    endif()
  else()
    gtest_discover_tests(${name}
      DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT ${A_TIMEOUT} LABELS "linux;${A_LABELS}"
                 ENVIRONMENT "${A_ENVIRONMENT}")
    # The whole executable in one process as well, so that state one test
    # leaves behind for the next is found. Only `ctest -C whole -L whole`
    # runs these (scripts/test does); a plain ctest leaves them out.
    add_test(NAME ${name}.whole COMMAND ${name} CONFIGURATIONS whole)
    set_tests_properties(${name}.whole PROPERTIES TIMEOUT 900 LABELS "whole;${A_LABELS}")
    if(A_ENVIRONMENT)
      set_tests_properties(${name}.whole PROPERTIES ENVIRONMENT "${A_ENVIRONMENT}")
    endif()
  endif()
endfunction()

# vantor_executable(NAME [WINDOWS] [RECURSE] DEPS targets...)
function(vantor_executable name)
  cmake_parse_arguments(A "WINDOWS;RECURSE" "" "DEPS" ${ARGN})
  _vantor_in_build(in_build "${A_WINDOWS}")
  if(NOT in_build)
    return()
  endif()
  _vantor_record_unit(${name} executable "${A_DEPS}" "")
  _vantor_collect(sources "${A_RECURSE}")
  add_executable(${name} ${sources})
  target_compile_options(${name} PRIVATE ${VANTOR_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
endfunction()

# vantor_fuzzer(NAME DEPS targets... [CORPUS dir] [DICTIONARY file])
# One fuzz target from the *.cpp files of the folder, which define
# LLVMFuzzerTestOneInput. The corpus folder (default "corpus" beside them)
# holds the seeds and every input that once found a fault.
# With VANTOR_FUZZ it links libFuzzer and joins the target vantor_fuzzers;
# the list vantor_write_fuzz_list writes tells scripts/fuzz where each one
# and its corpus are. Otherwise (Linux only) it links a driver that runs
# each corpus file once, registered as the test "<name>.corpus", so every
# kept input stays a regression test of the ordinary build.
function(vantor_fuzzer name)
  cmake_parse_arguments(A "" "CORPUS;DICTIONARY" "DEPS" ${ARGN})
  if(WIN32)
    return()
  endif()
  list(APPEND A_DEPS vantor_fuzz_support)
  _vantor_record_unit(${name} test "${A_DEPS}" "")
  _vantor_collect(sources FALSE)
  if(NOT A_CORPUS)
    set(A_CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus)
  endif()
  add_executable(${name} ${sources})
  target_compile_options(${name} PRIVATE ${VANTOR_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  if(VANTOR_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(vantor_fuzzers ${name})
    set(entry "${name}|$<TARGET_FILE:${name}>|${A_CORPUS}")
    if(A_DICTIONARY)
      string(APPEND entry "|${CMAKE_CURRENT_SOURCE_DIR}/${A_DICTIONARY}")
    endif()
    set_property(GLOBAL APPEND PROPERTY VANTOR_FUZZ_TARGETS "${entry}")
  else()
    target_link_libraries(${name} PRIVATE vantor_fuzz_replay_main)
    add_test(NAME ${name}.corpus COMMAND ${name} ${A_CORPUS})
    set_tests_properties(${name}.corpus PROPERTIES TIMEOUT 300 LABELS "linux;fuzz")
  endif()
endfunction()

# Writes the fuzz targets, one a line: name|executable|corpus folder[|dictionary].
function(vantor_write_fuzz_list file)
  if(NOT VANTOR_FUZZ)
    return()
  endif()
  get_property(entries GLOBAL PROPERTY VANTOR_FUZZ_TARGETS)
  list(JOIN entries "\n" text)
  file(GENERATE OUTPUT ${file} CONTENT "${text}\n")
endfunction()
