# Compiles one language's help pages into a CHM file with chmcmd (Debian
# package fp-utils-3.2.2), for the program's Help > Help Contents entry.
#
#   cmake -DCHMCMD=<chmcmd> -DHELP_DIR=<data/help> -DLANGUAGE=<en|gb> -DLCID=<0x409 ...>
#         -DWORK_DIR=<scratch folder> -DOUTPUT=<path of the .chm> -P BuildChm.cmake
#
# The contents follow the navigation bar of <LANGUAGE>/index.html, the title
# is that page's title. The file is built in WORK_DIR and only renamed into
# place once chmcmd has succeeded, so OUTPUT is never a half-written file.
cmake_minimum_required(VERSION 3.21)

foreach(var CHMCMD HELP_DIR LANGUAGE LCID WORK_DIR OUTPUT)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "BuildChm: -D${var}=... is missing")
  endif()
endforeach()
set(index "${HELP_DIR}/${LANGUAGE}/index.html")
if(NOT EXISTS "${index}")
  message(FATAL_ERROR "BuildChm: ${index} is missing")
endif()

file(READ "${index}" page)
if(NOT page MATCHES "<title>([^<]+)</title>")
  message(FATAL_ERROR "BuildChm: ${index} has no <title>")
endif()
set(title "${CMAKE_MATCH_1}")
if(NOT page MATCHES "<div class=\"nav\">(.*)</div>")
  message(FATAL_ERROR "BuildChm: ${index} has no navigation bar (<div class=\"nav\">)")
endif()
set(nav "${CMAKE_MATCH_1}")
string(FIND "${nav}" "</div>" end)
string(SUBSTRING "${nav}" 0 ${end} nav)
string(REGEX MATCHALL "<a href=\"[^\"]+\">[^<]+</a>" links "${nav}")
if(NOT links)
  message(FATAL_ERROR "BuildChm: the navigation bar of ${index} links no page")
endif()

set(toc "")
set(files "")
foreach(link IN LISTS links)
  string(REGEX REPLACE "^<a href=\"([^\"]+)\">([^<]+)</a>$" "\\1" target "${link}")
  string(REGEX REPLACE "^<a href=\"([^\"]+)\">([^<]+)</a>$" "\\2" label "${link}")
  string(APPEND toc "<li><object type=\"text/sitemap\"><param name=\"Name\" value=\"${label}\">"
                    "<param name=\"Local\" value=\"${LANGUAGE}/${target}\"></object>\n")
  string(APPEND files "${LANGUAGE}/${target}\n")
endforeach()

get_filename_component(chm_name "${OUTPUT}" NAME)
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
file(COPY "${HELP_DIR}/${LANGUAGE}" "${HELP_DIR}/help.css" DESTINATION "${WORK_DIR}")
file(WRITE "${WORK_DIR}/help.hhc"
  "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"></head><body>\n"
  "<object type=\"text/site properties\"><param name=\"ImageType\" value=\"Folder\"></object>\n"
  "<ul>\n${toc}</ul>\n</body></html>\n")
file(WRITE "${WORK_DIR}/help.hhp"
  "[OPTIONS]\n"
  "Compatibility=1.1 or later\n"
  "Compiled file=${chm_name}\n"
  "Contents file=help.hhc\n"
  "Default topic=${LANGUAGE}/index.html\n"
  "Display compile progress=No\n"
  "Language=${LCID}\n"
  "Title=${title}\n"
  "\n[FILES]\n${files}help.css\n")

execute_process(COMMAND "${CHMCMD}" help.hhp
  WORKING_DIRECTORY "${WORK_DIR}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
set(built "${WORK_DIR}/${chm_name}")
if(NOT rc EQUAL 0 OR NOT EXISTS "${built}")
  message(FATAL_ERROR "BuildChm: chmcmd failed on the ${LANGUAGE} help (${rc}):\n${out}")
endif()
file(READ "${built}" magic LIMIT 4 HEX)
if(NOT magic STREQUAL "49545346") # "ITSF"
  message(FATAL_ERROR "BuildChm: chmcmd wrote no CHM file for the ${LANGUAGE} help:\n${out}")
endif()
get_filename_component(output_dir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${output_dir}")
file(COPY_FILE "${built}" "${OUTPUT}.part")
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
