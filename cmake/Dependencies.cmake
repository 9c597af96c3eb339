# Third-party libraries, all from Debian's packages. The Windows build of the
# platform files uses only the Windows API, the standard library, header-only
# libraries and GoogleTest built from Debian's sources.
include(GoogleTest)

if(WIN32)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/_deps/googletest EXCLUDE_FROM_ALL)
  # Our own main() (tests/support/main), which resets the process-wide
  # stores before each test.
  add_library(vantor_gtest_main INTERFACE)
  target_link_libraries(vantor_gtest_main INTERFACE vantor_test_main gmock)
  # Header-only libraries the platform files may use.
  add_library(vantor_utfcpp INTERFACE)
  target_include_directories(vantor_utfcpp SYSTEM INTERFACE /usr/include/utf8cpp)
  # The date library is header-only too, but lives directly under /usr/include,
  # which the cross compiler must not see as a whole: expose only its folder.
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/_deps/date_include)
  file(CREATE_LINK /usr/include/date ${CMAKE_BINARY_DIR}/_deps/date_include/date SYMBOLIC)
  add_library(vantor_date INTERFACE)
  target_include_directories(vantor_date SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/_deps/date_include)
  return()
endif()

find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(jsoncpp CONFIG REQUIRED)
find_package(tinyxml2 CONFIG REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
find_package(Java 17 COMPONENTS Development)

# Our own main() (tests/support/main), which resets the process-wide stores
# before each test, and the keeping of test logs (tests/support/logs), linked
# whole since nothing names its listener.
add_library(vantor_gtest_main INTERFACE)
target_link_libraries(vantor_gtest_main INTERFACE vantor_test_main GTest::gmock Threads::Threads
                      "$<LINK_LIBRARY:WHOLE_ARCHIVE,vantor_test_log_listener>")

add_library(vantor_utfcpp INTERFACE)
target_include_directories(vantor_utfcpp SYSTEM INTERFACE /usr/include/utf8cpp)

# Header-only; found in /usr/include as <date/date.h>.
add_library(vantor_date INTERFACE)

add_library(vantor_jsoncpp INTERFACE)
target_link_libraries(vantor_jsoncpp INTERFACE JsonCpp::JsonCpp)

add_library(vantor_sodium INTERFACE)
target_link_libraries(vantor_sodium INTERFACE PkgConfig::SODIUM)

add_library(vantor_minizip INTERFACE)
target_link_libraries(vantor_minizip INTERFACE PkgConfig::MINIZIP)

# The LZMA SDK ships its decoder as source only.
add_library(vantor_lzmadec STATIC /usr/include/lzma/LzmaDec.c)
target_include_directories(vantor_lzmadec SYSTEM PUBLIC /usr/include/lzma)
target_compile_definitions(vantor_lzmadec PUBLIC _7ZIP_ST)
set_target_properties(vantor_lzmadec PROPERTIES POSITION_INDEPENDENT_CODE ON)

# The embedded browser: WebKitGTK 4.1 over GTK 3, and its web process
# extension API (loaded into every web process).
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0 gio-2.0)
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(WEBKIT_EXTENSION REQUIRED IMPORTED_TARGET webkit2gtk-web-extension-4.1)
# The script engine's own GLib API, usable without a web view (a standalone
# context in tests).
pkg_check_modules(JSC REQUIRED IMPORTED_TARGET javascriptcoregtk-4.1)
find_program(VANTOR_XVFB Xvfb)
# gmodule's flags export every symbol of an executable; WebKit's own library
# code would then bind to our (sanitizer-instrumented) copies of inline
# standard-library functions. Nothing here loads modules that need them.
foreach(vantor_pkg PkgConfig::GLIB PkgConfig::GTK3 PkgConfig::WEBKIT PkgConfig::WEBKIT_EXTENSION
                   PkgConfig::JSC)
  get_target_property(vantor_opts ${vantor_pkg} INTERFACE_LINK_OPTIONS)
  if(vantor_opts)
    list(REMOVE_ITEM vantor_opts "-Wl,--export-dynamic")
    set_target_properties(${vantor_pkg} PROPERTIES INTERFACE_LINK_OPTIONS "${vantor_opts}")
  endif()
endforeach()

add_library(vantor_glib INTERFACE)
target_link_libraries(vantor_glib INTERFACE PkgConfig::GLIB)
add_library(vantor_gtk INTERFACE)
target_link_libraries(vantor_gtk INTERFACE PkgConfig::GTK3)
add_library(vantor_webkit INTERFACE)
target_link_libraries(vantor_webkit INTERFACE PkgConfig::WEBKIT PkgConfig::GTK3)
add_library(vantor_jsc INTERFACE)
target_link_libraries(vantor_jsc INTERFACE PkgConfig::JSC)
add_library(vantor_webkit_extension INTERFACE)
target_link_libraries(vantor_webkit_extension INTERFACE PkgConfig::WEBKIT_EXTENSION)
