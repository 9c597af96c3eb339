# Writes BuiltinNotices.cpp: one entry per library this build links, with the
# version of its Debian package and the licence text of that package's
# copyright file. A package that is missing gives "unknown" and no text.

function(_vantor_notice_entry out_var name package url)
  execute_process(COMMAND dpkg-query -W -f=\${Version}\\n ${package}
                  OUTPUT_VARIABLE version ERROR_QUIET RESULT_VARIABLE failed)
  string(REGEX REPLACE "\n.*" "" version "${version}")
  if(failed OR version STREQUAL "")
    set(version "unknown")
  endif()
  set(license "")
  if(EXISTS /usr/share/doc/${package}/copyright)
    file(READ /usr/share/doc/${package}/copyright license)
  endif()
  set(${out_var} "    {\"${name}\", \"${version}\", \"${url}\",\n     R\"vantor_notice(${license})vantor_notice\"},\n" PARENT_SCOPE)
endfunction()

function(vantor_generate_notices file)
  _vantor_notice_entry(curl "libcurl" libcurl4-openssl-dev "https://curl.se/libcurl/")
  _vantor_notice_entry(zlib "zlib" zlib1g "https://zlib.net/")
  _vantor_notice_entry(openssl "OpenSSL" libssl-dev "https://www.openssl.org/")
  _vantor_notice_entry(cxxopts "cxxopts" libcxxopts-dev "https://github.com/jarro2783/cxxopts")
  _vantor_notice_entry(date "Date" libhowardhinnant-date-dev "https://github.com/HowardHinnant/date")
  _vantor_notice_entry(jsoncpp "JsonCpp" libjsoncpp-dev "https://github.com/open-source-parsers/jsoncpp")
  _vantor_notice_entry(sodium "libsodium" libsodium-dev "https://libsodium.org/")
  _vantor_notice_entry(lzma "LZMA SDK" lzma-dev "https://www.7-zip.org/sdk.html")
  _vantor_notice_entry(utfcpp "UTF8-CPP" libutfcpp-dev "https://github.com/nemtrif/utfcpp")
  _vantor_notice_entry(asio "Asio" libasio-dev "https://think-async.com/Asio/")
  _vantor_notice_entry(minizip "minizip" libminizip-dev "https://github.com/madler/zlib/tree/master/contrib/minizip")
  _vantor_notice_entry(tinyxml2 "TinyXML-2" libtinyxml2-dev "https://github.com/leethomason/tinyxml2")
  set(browser "")
  if(EXISTS /usr/share/doc/libwebkit2gtk-4.1-dev/copyright)
    _vantor_notice_entry(browser "WebKitGTK" libwebkit2gtk-4.1-dev "https://webkitgtk.org/")
  endif()
  file(WRITE ${file}.new
"// Generated when the build is configured; do not edit.
#include \"common/src/utils/buildinfo/BuiltinNotices.h\"

namespace buildinfo {

const std::vector<BuiltinNotice>& builtinCommonNotices() {
  static const std::vector<BuiltinNotice> notices = {
${curl}${zlib}${openssl}${cxxopts}${date}${jsoncpp}${sodium}${lzma}${utfcpp}  };
  return notices;
}

const std::vector<BuiltinNotice>& builtinNetworkNotices() {
  static const std::vector<BuiltinNotice> notices = {
${curl}${zlib}${openssl}  };
  return notices;
}

const std::vector<BuiltinNotice>& builtinLauncherNotices() {
  static const std::vector<BuiltinNotice> notices = {
${asio}${browser}${minizip}${tinyxml2}  };
  return notices;
}

}  // namespace buildinfo
")
  file(COPY_FILE ${file}.new ${file} ONLY_IF_DIFFERENT)
endfunction()
