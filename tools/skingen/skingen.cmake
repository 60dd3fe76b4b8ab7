# skingen: writes one Qt style sheet per palette of a skin table.
#
#   cmake -DTEMPLATE=<skin.ssk.in> -DTABLE=<palettes.txt> -DOUTPUT_DIR=<dir> -P skingen.cmake
#
# The template holds @role@ placeholders and optional blocks
# "@if <switch>@...@endif@" (not nested). The table holds blocks
#
#   skin <file>
#       <role> = <value>
#       <switch> = yes | no
#       ...
#
# and each block becomes <OUTPUT_DIR>/<file>.ssk: the optional blocks whose
# switch is "yes" kept (the others left out), every placeholder replaced by
# the block's value. Every skin gives every role and switch. Lines starting
# with "#" and blank lines are left out.
#
# The whole table is checked before anything is written, so a faulty table
# leaves the folder as it was; each sheet is written under a temporary name
# and renamed, so no half-written sheet carries a final name. Runs at build
# time from data/CMakeLists.txt; needs nothing but CMake.
cmake_minimum_required(VERSION 3.21)

foreach(var TEMPLATE TABLE OUTPUT_DIR)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "skingen: -D${var}=... is missing")
  endif()
endforeach()
foreach(file "${TEMPLATE}" "${TABLE}")
  if(NOT EXISTS "${file}" OR IS_DIRECTORY "${file}")
    message(FATAL_ERROR "skingen: cannot read ${file}")
  endif()
endforeach()

get_filename_component(_table_name "${TABLE}" NAME)
get_filename_component(_template_name "${TEMPLATE}" NAME)

# The line number of `at` (a character index) in `text`.
function(_skingen_line_at text at out)
  string(SUBSTRING "${text}" 0 ${at} before)
  string(REGEX MATCHALL "\n" breaks "${before}")
  list(LENGTH breaks count)
  math(EXPR line "${count} + 1")
  set(${out} ${line} PARENT_SCOPE)
endfunction()

# `text` with each optional block kept when its switch is "yes" in the
# variable _value_<skin>_<switch>, left out otherwise. With skin "" every
# block is kept (so the roles inside them count), its form checked and its
# switch listed in `switches_out`.
function(_skingen_resolve_blocks text skin out switches_out)
  set(done "")
  set(switches)
  set(offset 0) # of `text` within the template, for line numbers
  while(TRUE)
    string(FIND "${text}" "@if " open)
    if(open EQUAL -1)
      break()
    endif()
    string(SUBSTRING "${text}" ${open} -1 rest)
    if(NOT rest MATCHES "^@if ([A-Za-z][A-Za-z0-9]*)@")
      math(EXPR at "${offset} + ${open}")
      _skingen_line_at("${_template}" ${at} line)
      message(FATAL_ERROR "skingen: ${_template_name}:${line}: '@if' takes a switch name: @if <switch>@...@endif@")
    endif()
    set(switch "${CMAKE_MATCH_1}")
    string(LENGTH "${CMAKE_MATCH_0}" head)
    string(SUBSTRING "${rest}" ${head} -1 rest)
    string(FIND "${rest}" "@endif@" close)
    string(FIND "${rest}" "@if " inner)
    if(close EQUAL -1 OR (NOT inner EQUAL -1 AND inner LESS close))
      math(EXPR at "${offset} + ${open}")
      _skingen_line_at("${_template}" ${at} line)
      message(FATAL_ERROR "skingen: ${_template_name}:${line}: '@if ${switch}@' has no '@endif@' before the next block")
    endif()
    string(SUBSTRING "${text}" 0 ${open} before)
    string(SUBSTRING "${rest}" 0 ${close} body)
    math(EXPR after "${close} + 7")
    string(SUBSTRING "${rest}" ${after} -1 text)
    string(LENGTH "${before}" a)
    string(LENGTH "${body}" b)
    math(EXPR offset "${offset} + ${a} + ${head} + ${b} + 7")
    string(APPEND done "${before}")
    if(skin STREQUAL "" OR _value_${skin}_${switch} STREQUAL "yes")
      string(APPEND done "${body}")
    endif()
    list(APPEND switches ${switch})
  endwhile()
  string(APPEND done "${text}")
  if(done MATCHES "@endif@")
    message(FATAL_ERROR "skingen: ${_template_name}: an '@endif@' without its '@if <switch>@'")
  endif()
  list(REMOVE_DUPLICATES switches)
  set(${out} "${done}" PARENT_SCOPE)
  set(${switches_out} "${switches}" PARENT_SCOPE)
endfunction()

# --- the template: its switches and roles, in order of first use ------------
file(READ "${TEMPLATE}" _template)
_skingen_resolve_blocks("${_template}" "" _plain _switches)
string(REGEX MATCHALL "@[A-Za-z][A-Za-z0-9]*@" _placeholders "${_plain}")
set(_roles)
foreach(p IN LISTS _placeholders)
  string(REGEX REPLACE "^@(.*)@$" "\\1" role "${p}")
  list(APPEND _roles ${role})
endforeach()
list(REMOVE_DUPLICATES _roles)
foreach(switch IN LISTS _switches)
  if(switch IN_LIST _roles)
    message(FATAL_ERROR "skingen: ${_template_name}: '${switch}' is both a switch and a role")
  endif()
endforeach()
if(NOT _roles)
  message(FATAL_ERROR "skingen: ${_template_name} has no @role@ placeholder")
endif()
string(REGEX REPLACE "@[A-Za-z][A-Za-z0-9]*@" "" _rest "${_plain}")
if(_rest MATCHES "@")
  message(FATAL_ERROR "skingen: ${_template_name}: an '@' that starts no @role@ placeholder or @if block")
endif()
set(_keys ${_roles} ${_switches})

# --- the table ----------------------------------------------------------------
# Read line by line as plain strings, never as a CMake list: a ';' or a
# bracket in a comment must not split or join lines.
file(READ "${TABLE}" _table)
string(REPLACE "\r" "" _table "${_table}")
set(_skins)
set(_skin "")
set(_number 0)
while(NOT _table STREQUAL "")
  string(FIND "${_table}" "\n" _end)
  if(_end EQUAL -1)
    set(line "${_table}")
    set(_table "")
  else()
    string(SUBSTRING "${_table}" 0 ${_end} line)
    math(EXPR _end "${_end} + 1")
    string(SUBSTRING "${_table}" ${_end} -1 _table)
  endif()
  math(EXPR _number "${_number} + 1")
  string(STRIP "${line}" line)
  if(line STREQUAL "" OR line MATCHES "^#")
    continue()
  endif()
  set(_where "skingen: ${_table_name}:${_number}:")
  if(line MATCHES "^skin[ \t]+([A-Za-z0-9_-]+)$")
    set(_skin "${CMAKE_MATCH_1}")
    if(_skin IN_LIST _skins)
      message(FATAL_ERROR "${_where} skin ${_skin} is given twice")
    endif()
    list(APPEND _skins ${_skin})
    set(_given_${_skin})
  elseif(line MATCHES "^([A-Za-z][A-Za-z0-9]*)[ \t]*=[ \t]*(.*)$")
    set(key "${CMAKE_MATCH_1}")
    set(value "${CMAKE_MATCH_2}")
    if(_skin STREQUAL "")
      message(FATAL_ERROR "${_where} '${key}' comes before the first 'skin <file>' line")
    endif()
    if(NOT key IN_LIST _keys)
      message(FATAL_ERROR "${_where} ${_template_name} has no role or switch '${key}' (skin ${_skin})")
    endif()
    if(key IN_LIST _given_${_skin})
      message(FATAL_ERROR "${_where} '${key}' is given twice in skin ${_skin}")
    endif()
    if(value STREQUAL "")
      message(FATAL_ERROR "${_where} '${key}' has no value in skin ${_skin}")
    endif()
    # An '@' would read as a placeholder. The title roles stand in the
    # sheet's opening comment, which "*/" would end; every other value
    # stands in a declaration, which ';' would end.
    if(value MATCHES "@")
      message(FATAL_ERROR "${_where} the value of '${key}' may not hold '@'")
    endif()
    if(key IN_LIST _switches)
      if(NOT value MATCHES "^(yes|no)$")
        message(FATAL_ERROR "${_where} switch '${key}' is yes or no, not '${value}'")
      endif()
    elseif(key STREQUAL "name" OR key STREQUAL "description")
      string(FIND "${value}" "*/" _at)
      if(NOT _at EQUAL -1)
        message(FATAL_ERROR "${_where} the value of '${key}' may not hold '*/'")
      endif()
    elseif(value MATCHES ";")
      message(FATAL_ERROR "${_where} the value of '${key}' may not hold ';'")
    endif()
    list(APPEND _given_${_skin} ${key})
    set(_value_${_skin}_${key} "${value}")
  else()
    message(FATAL_ERROR "${_where} expected 'skin <file>' or '<role> = <value>', found: ${line}")
  endif()
endwhile()

if(NOT _skins)
  message(FATAL_ERROR "skingen: ${_table_name} holds no skin")
endif()
foreach(skin IN LISTS _skins)
  set(missing)
  foreach(key IN LISTS _keys)
    if(NOT key IN_LIST _given_${skin})
      list(APPEND missing ${key})
    endif()
  endforeach()
  if(missing)
    list(JOIN missing ", " missing)
    message(FATAL_ERROR "skingen: ${_table_name}: skin ${skin} gives no value for: ${missing}")
  endif()
endforeach()

# --- the sheets -----------------------------------------------------------------
file(MAKE_DIRECTORY "${OUTPUT_DIR}")
foreach(skin IN LISTS _skins)
  _skingen_resolve_blocks("${_template}" ${skin} sheet unused)
  foreach(role IN LISTS _roles)
    string(REPLACE "@${role}@" "${_value_${skin}_${role}}" sheet "${sheet}")
  endforeach()
  set(path "${OUTPUT_DIR}/${skin}.ssk")
  file(WRITE "${path}.part" "${sheet}")
  file(RENAME "${path}.part" "${path}")
endforeach()
