# One test program of the launcher's pages: the real browser shell over a
# real launcher controller that talks to the local services. Its snapshots go
# to test-artefacts/<ARTEFACTS> in the build folder.
#   page_test_program(NAME ARTEFACTS [LSAN_OPTIONS ...])
function(page_test_program name artefacts)
  cmake_parse_arguments(A "" "LSAN_OPTIONS" "" ${ARGN})
  if(WIN32 OR NOT TARGET launcher_cef_ui OR NOT TARGET tarvelund_test_game OR
     NOT TARGET vantor_test_web_extension)
    return()
  endif()
  set(lsan "suppressions=${PROJECT_SOURCE_DIR}/tests/fixtures/xvfb/lsan_suppressions.txt")
  if(A_LSAN_OPTIONS)
    string(APPEND lsan ":${A_LSAN_OPTIONS}")
  endif()
  vantor_test(${name}
    DEPS launcher_cef_ui launcher_cef_shell launcher_core_controller launcher_application_entry
         vantor_xvfb_fixture vantor_local_services_process vantor_net vantor_filesystem
         vantor_logging
    ENVIRONMENT "LSAN_OPTIONS=${lsan}"
    TIMEOUT 300)
  if(NOT TARGET ${name})
    return()
  endif()
  # WebKit's objects are not ours: the type check must not look at them.
  target_compile_options(${name} PRIVATE -fno-sanitize=vptr)
  get_target_property(test_game_jar tarvelund_test_game JAR_FILE)
  # The launcher's web process side, built for page tests, and the sanitizer
  # runtimes its web processes load first.
  target_sources(${name} PRIVATE
    ${PROJECT_SOURCE_DIR}/tests/launcher/cef_ui/bridge_pages/SanitizedWebProcesses.cpp)
  if(NOT name STREQUAL "ui_page_tests")
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/ui/pages/PageFixture.cpp)
  endif()
  add_dependencies(${name} local_services tarvelund_test_game vantor_test_web_extension)
  target_compile_definitions(${name} PRIVATE
    LOCAL_SERVICES_PROGRAM="$<TARGET_FILE:local_services>"
    TEST_GAME_JAR="${test_game_jar}"
    JAVA_RUNTIME="${Java_JAVA_EXECUTABLE}"
    PAGE_ARTEFACTS="${CMAKE_BINARY_DIR}/test-artefacts/${artefacts}"
    PAGE_EXTENSION_FOLDER="$<TARGET_FILE_DIR:vantor_test_web_extension>")
endfunction()
