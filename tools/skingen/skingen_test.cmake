# Runs skingen.cmake on small templates and tables: the sheets it writes,
# and for each kind of faulty input the error it names, with the output
# folder left exactly as it was.
#
#   cmake -DSKINGEN=<skingen.cmake> -DWORK_DIR=<scratch folder> -P skingen_test.cmake
cmake_minimum_required(VERSION 3.21)

set(_failures 0)

# Runs the generator on `template` and `table` in a fresh folder whose
# output folder already holds Old.ssk. `expect` is "ok" or a regular
# expression the error must match.
function(run_case name template table expect)
  set(dir "${WORK_DIR}/${name}")
  file(REMOVE_RECURSE "${dir}")
  file(WRITE "${dir}/out/Old.ssk" "left alone\n")
  file(WRITE "${dir}/skin.ssk.in" "${template}")
  file(WRITE "${dir}/palettes.txt" "${table}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${dir}/skin.ssk.in -DTABLE=${dir}/palettes.txt
            -DOUTPUT_DIR=${dir}/out -P ${SKINGEN}
    RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
  string(REGEX REPLACE "[ \t\r\n]+" " " err "${err}") # CMake wraps long messages
  set(problem "")
  if(expect STREQUAL "ok")
    if(NOT rc EQUAL 0)
      set(problem "failed: ${err}")
    endif()
  else()
    file(GLOB written RELATIVE "${dir}/out" "${dir}/out/*")
    file(READ "${dir}/out/Old.ssk" old)
    if(rc EQUAL 0)
      set(problem "accepted the input")
    elseif(NOT err MATCHES "${expect}")
      set(problem "error does not match '${expect}': ${err}")
    elseif(NOT written STREQUAL "Old.ssk" OR NOT old STREQUAL "left alone\n")
      set(problem "changed the output folder: ${written}")
    endif()
  endif()
  if(problem)
    message(SEND_ERROR "${name}: ${problem}")
  else()
    message(STATUS "${name}: passed")
  endif()
endfunction()

function(expect_file name file expected)
  file(READ "${WORK_DIR}/${name}/out/${file}" got)
  if(NOT got STREQUAL expected)
    message(SEND_ERROR "${name}: ${file} reads\n${got}\ninstead of\n${expected}")
  endif()
endfunction()

set(template "/* \"@name@\" */\nA {\n    color: @text@;\n    border: 1px solid @text@;@if thick@ margin: @gap@;@endif@\n}\n")
set(light "skin Light\n    name = Light\n    text = #101010\n    gap = 2px\n    thick = yes\n")
set(dark "skin Dark\n    name = Dark Night\n    text = qlineargradient(stop:0 #000, stop:1 #111)\n    gap = 0px\n    thick = no\n")

# Comments may hold anything; CR LF line ends are taken; a role used twice
# is filled twice; each optional block follows its skin's switch, and a role
# inside one is filled like any other.
run_case(twoSkins "${template}"
  "# text; [a] @role@ \\ */\r\n${light}\r\n${dark}" ok)
expect_file(twoSkins Light.ssk "/* \"Light\" */\nA {\n    color: #101010;\n    border: 1px solid #101010; margin: 2px;\n}\n")
expect_file(twoSkins Dark.ssk "/* \"Dark Night\" */\nA {\n    color: qlineargradient(stop:0 #000, stop:1 #111);\n    border: 1px solid qlineargradient(stop:0 #000, stop:1 #111);\n}\n")

set(row 0)
foreach(case
    "missingRole|${light}skin Dark\n    name = Dark\n    thick = no\n|skin Dark gives no value for: text, gap"
    "misspelledRole|${light}    txet = #fff\n|palettes.txt:6: skin.ssk.in has no role or switch 'txet' \\(skin Light\\)"
    "roleTwice|${light}    text = #fff\n|palettes.txt:6: 'text' is given twice in skin Light"
    "emptyValue|skin Light\n    name = Light\n    text =\n    thick = no\n|palettes.txt:3: 'text' has no value"
    "commentEndInName|skin Light\n    name = Light */ A {\n    text = #fff\n    thick = no\n|the value of 'name' may not hold '\\*/'"
    "placeholderInValue|skin Light\n    name = Light\n    text = @name@\n    thick = no\n|the value of 'text' may not hold '@'"
    "switchNotYesNo|skin Light\n    name = Light\n    text = #fff\n    thick = 1\n|switch 'thick' is yes or no, not '1'"
    "skinTwice|${light}${light}|palettes.txt:6: skin Light is given twice"
    "roleBeforeSkin|    text = #fff\n${light}|palettes.txt:1: 'text' comes before the first 'skin <file>' line"
    "strayLine|${light}    text: #fff\n|palettes.txt:6: expected 'skin <file>' or '<role> = <value>', found: text: #fff"
    "noSkin|# nothing yet\n|palettes.txt holds no skin")
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 name)
  list(GET parts 1 table)
  list(GET parts 2 expect)
  run_case(${name} "${template}" "${table}" "${expect}")
endforeach()

# A ';' would split the rows above.
run_case(semicolonInValue "${template}" "skin Light\n    name = Light\n    text = #fff; margin: 0\n    thick = no\n"
  "palettes.txt:3: the value of 'text' may not hold ';'")

# Faults of the template itself.
run_case(unclosedBlock "A { color: @text@;@if thick@ margin: 2px; }\n" "${light}"
  "skin.ssk.in:1: '@if thick@' has no '@endif@'")
run_case(nestedBlock "A {@if thick@@if thin@ x: 1;@endif@@endif@ color: @text@; }\n" "${light}"
  "'@if thick@' has no '@endif@' before the next block")
run_case(strayEndif "A { color: @text@;@endif@ }\n" "${light}" "an '@endif@' without its '@if <switch>@'")
run_case(strayAt "A { color: @text@; } @ \n" "${light}" "an '@' that starts no @role@ placeholder")
