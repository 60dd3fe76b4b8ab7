# Checks the desktop integration files as assembled in the program folder's
# share/ tree: the desktop entry with desktop-file-validate (not even a hint
# allowed), the AppStream metainfo together with the entry it launches with
# appstreamcli validate-tree, and the icon the entry names in every size.
#
#   cmake -DROOT=<program folder> -DDESKTOP_ENTRY=<zendrel.desktop> "-DPNG_SIZES=16;22;..."
#         -P ValidateDesktopFiles.cmake
#
# The ids live under the reserved domain zendrel.example; appstreamcli does
# not know ".example" as a top-level domain and says so in a note
# (cid-maybe-not-rdns), which is the one note let through.
cmake_minimum_required(VERSION 3.21)

set(problems "")
set(share "${ROOT}/share")
set(entry "${share}/applications/${DESKTOP_ENTRY}")
if(NOT EXISTS "${entry}")
  message(FATAL_ERROR "ValidateDesktopFiles: ${entry} is missing; build the program first")
endif()

find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
find_program(APPSTREAMCLI appstreamcli)
if(NOT DESKTOP_FILE_VALIDATE)
  string(APPEND problems "  desktop-file-validate is missing: install the Debian package desktop-file-utils (scripts/packages.txt)\n")
else()
  execute_process(COMMAND "${DESKTOP_FILE_VALIDATE}" "${entry}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
    string(APPEND problems "  desktop-file-validate (${rc}):\n${out}\n")
  endif()
endif()
if(NOT APPSTREAMCLI)
  string(APPEND problems "  appstreamcli is missing: install the Debian package appstream (scripts/packages.txt)\n")
else()
  execute_process(COMMAND "${APPSTREAMCLI}" validate-tree --no-net --strict
                          --override=cid-maybe-not-rdns=pedantic "${ROOT}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    string(APPEND problems "  appstreamcli validate-tree (${rc}):\n${out}\n")
  endif()
endif()

# The icon the entry names: scalable, and rendered at every size given.
file(STRINGS "${entry}" icon_line REGEX "^Icon=")
string(REGEX REPLACE "^Icon=" "" icon "${icon_line}")
if(icon STREQUAL "")
  string(APPEND problems "  ${DESKTOP_ENTRY} names no icon\n")
elseif(NOT EXISTS "${share}/icons/hicolor/scalable/apps/${icon}.svg")
  string(APPEND problems "  no scalable icon ${icon}.svg\n")
endif()
foreach(size IN LISTS PNG_SIZES)
  set(png "${share}/icons/hicolor/${size}x${size}/apps/${icon}.png")
  if(NOT EXISTS "${png}")
    string(APPEND problems "  no ${size}x${size} icon\n")
    continue()
  endif()
  # PNG signature, then the IHDR chunk: width and height, 4 bytes each.
  file(READ "${png}" head LIMIT 24 HEX)
  math(EXPR expected "${size}" OUTPUT_FORMAT HEXADECIMAL)
  string(REGEX REPLACE "^0x" "" expected "${expected}")
  string(LENGTH "${expected}" digits)
  math(EXPR pad "8 - ${digits}")
  string(REPEAT "0" ${pad} zeros)
  set(expected "${zeros}${expected}")
  if(NOT head MATCHES "^89504e470d0a1a0a0000000d49484452${expected}${expected}$")
    string(APPEND problems "  ${size}x${size}/apps/${icon}.png is no PNG of ${size} x ${size} pixels\n")
  endif()
endforeach()

if(NOT problems STREQUAL "")
  message(FATAL_ERROR "Desktop files:\n${problems}")
endif()
message(STATUS "Desktop entry, metainfo and icons are valid")
