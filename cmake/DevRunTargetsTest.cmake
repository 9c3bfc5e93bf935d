# Checks that `./dev run` builds every deliverable and user tool that
# README.md names, before it starts the program.
#
# The names: the first column of each table before the README's first
# section (the deliverables and the tools, "also as" names included) and
# every file build/bin/NAME the README mentions. The targets: the RUN_TARGETS line
# of dev. What they build: every bin/NAME that the commands of those targets
# and all they depend on write or read (ninja -t commands; a file of bin/ that
# a command reads is built before it). Each bin/NAME must also be an output
# of the build whose own command is among those: a file that a command only
# writes by the way (a copy made after a link) is not made again once it is
# deleted.
#
#   cmake -DSOURCE_DIR=<src> -DBUILD_DIR=<build> -DNINJA=<ninja> -P DevRunTargetsTest.cmake
cmake_minimum_required(VERSION 3.25)
foreach(var SOURCE_DIR BUILD_DIR NINJA)
  if(NOT ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

# --- The names in the README ---
file(READ ${SOURCE_DIR}/README.md readme)
string(FIND "${readme}" "\n## " introEnd)
if(introEnd LESS 0)
  message(FATAL_ERROR "README.md has no section")
endif()
string(SUBSTRING "${readme}" 0 ${introEnd} intro)
# The first cell of every table row that names something in backticks.
string(REGEX MATCHALL "\n\\|[^|\n]*`[^|\n]*" firstCells "${intro}")
set(names "")
foreach(cell IN LISTS firstCells)
  string(REGEX MATCHALL "`[^`]+`" quoted "${cell}")
  foreach(q IN LISTS quoted)
    string(REGEX REPLACE "^`(.*)`$" "\\1" name "${q}")
    list(APPEND names "${name}")
  endforeach()
endforeach()
list(LENGTH names tableNames)
# A name followed by "/" is a folder (build/bin/logs/), not something built.
string(REGEX MATCHALL "build/bin/[A-Za-z0-9_.+-]+/?" mentioned "${readme}")
foreach(path IN LISTS mentioned)
  if(NOT path MATCHES "/$")
    string(REGEX REPLACE "^build/bin/" "" name "${path}")
    list(APPEND names "${name}")
  endif()
endforeach()
list(REMOVE_DUPLICATES names)
# A README whose tables were not found must not pass for one that names
# nothing: the program itself is always among them.
if(tableNames LESS 4 OR NOT "TessaronEmulator" IN_LIST names)
  message(FATAL_ERROR "README.md: the tables of deliverables and tools were not found (names: ${names})")
endif()

# --- The targets of ./dev run ---
file(READ ${SOURCE_DIR}/dev dev)
if(NOT dev MATCHES "\nRUN_TARGETS=\\(([^)\n]*)\\)")
  message(FATAL_ERROR "dev: no RUN_TARGETS=(...) line")
endif()
string(STRIP "${CMAKE_MATCH_1}" targets)
string(REGEX REPLACE "[ \t]+" ";" targets "${targets}")

# --- What they build ---
execute_process(COMMAND ${NINJA} -C ${BUILD_DIR} -t commands ${targets}
  OUTPUT_VARIABLE commands ERROR_VARIABLE commandsError RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ninja -t commands ${targets}: ${commandsError}")
endif()
# Semicolons would split the text into a list.
string(REPLACE ";" " " commands "${commands}")
set(missing "")
foreach(name IN LISTS names)
  # Names hold letters, digits and "_.+-" (as read above).
  string(REPLACE "." "\\." pattern "${name}")
  string(REPLACE "+" "\\+" pattern "${pattern}")
  if(NOT commands MATCHES "(^|[ /\"'])bin/${pattern}([ \"'\n]|$)")
    list(APPEND missing "${name}")
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "./dev run (RUN_TARGETS: ${targets}) does not build what README.md names: ${missing}")
endif()

# --- Each is an output of the build, made by what they build ---
string(REPLACE "\n" ";" commandLines "${commands}")
set(notOutputs "")
foreach(name IN LISTS names)
  execute_process(COMMAND ${NINJA} -C ${BUILD_DIR} -t commands bin/${name}
    OUTPUT_VARIABLE own ERROR_QUIET RESULT_VARIABLE status)
  string(STRIP "${own}" own)
  string(REPLACE ";" " " own "${own}")
  string(REGEX REPLACE "^.*\n" "" own "${own}")
  if(NOT status EQUAL 0 OR own STREQUAL "" OR NOT own IN_LIST commandLines)
    list(APPEND notOutputs "bin/${name}")
  endif()
endforeach()
if(notOutputs)
  message(FATAL_ERROR "./dev run (RUN_TARGETS: ${targets}): not made again when deleted, since no build "
                      "output of theirs: ${notOutputs}")
endif()
message(STATUS "./dev run builds ${names}")
