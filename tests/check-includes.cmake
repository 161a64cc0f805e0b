# Fails when a file includes a header of a target that the file's own target does not link.
#
#   cmake -DTABLE=<build>/include_table.txt -DSOURCE_DIR=<source tree> -P check-includes.cmake
#
# The table is written by the configure step from the targets' link libraries (see
# cmake/layers.cmake), so the build and this check read one link graph. The compiler already
# refuses most such includes, as each library shows only its own headers; this check also sees
# what it cannot: a header no compiled file includes yet, a path through "..", a quoted include
# found beside the including file, and libraries from outside whose headers sit in the
# system's include folder.

cmake_minimum_required(VERSION 3.22)

if(NOT TABLE OR NOT SOURCE_DIR)
  message(FATAL_ERROR "usage: cmake -DTABLE=<include table> -DSOURCE_DIR=<source tree> -P check-includes.cmake")
endif()
if(NOT EXISTS ${TABLE})
  message(FATAL_ERROR "no include table at ${TABLE}: configure the build first")
endif()

file(STRINGS ${TABLE} rows)
set(targets "")
foreach(row ${rows})
  string(REPLACE " " ";" row "${row}")
  list(GET row 0 kind)
  list(GET row 1 first)
  list(GET row 2 second)
  if(kind STREQUAL "sees")
    list(APPEND "sees_${first}" ${second})
  elseif(kind STREQUAL "file")
    list(APPEND targets ${first})
    list(APPEND "files_${first}" ${second})
  elseif(kind STREQUAL "header")
    if(DEFINED "owner_${second}")
      message(FATAL_ERROR "${second} is shown by both ${owner_${second}} and ${first}")
    endif()
    set("owner_${second}" ${first})
  elseif(kind STREQUAL "external")
    set("external_${first}" ${second})
  endif()
endforeach()
list(REMOVE_DUPLICATES targets)

# The target that shows `name` as included from a file in `folder`, as the compiler looks for
# it: a quoted name first beside the including file, then from the include roots.
function(owner_of out name quoted folder)
  set(found "")
  if(quoted AND NOT folder STREQUAL "")
    cmake_path(SET beside NORMALIZE "${folder}/${name}")
    if(DEFINED "owner_${beside}")
      set(found "${owner_${beside}}")
    elseif(EXISTS "${SOURCE_DIR}/${beside}")
      set(found "(a file of no target: ${beside})")
    endif()
  endif()
  cmake_path(SET plain NORMALIZE "${name}")
  if(NOT found AND DEFINED "owner_${plain}")
    set(found "${owner_${plain}}")
  endif()
  if(NOT found AND DEFINED "external_${plain}")
    set(found "${external_${plain}}")
  endif()
  if(NOT found AND quoted)
    set(found "(no target)")  # a quoted include names a header of this project
  endif()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

set(faults "")
set(checked 0)
foreach(target ${targets})
  foreach(file ${files_${target}})
    math(EXPR checked "${checked} + 1")
    cmake_path(GET file PARENT_PATH folder)
    file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line ${lines})
      string(REGEX MATCH "include[ \t]*([<\"])([^>\"]+)[>\"]" match "${line}")
      set(name "${CMAKE_MATCH_2}")
      set(quoted FALSE)
      if(CMAKE_MATCH_1 STREQUAL "\"")
        set(quoted TRUE)
      endif()
      owner_of(owner "${name}" ${quoted} "${folder}")
      if(owner STREQUAL "" OR owner IN_LIST "sees_${target}")
        continue()
      endif()
      if(owner MATCHES "^\\(")
        string(APPEND faults "  ${file}: includes \"${name}\", which is ${owner}\n")
      else()
        string(APPEND faults
          "  ${file}: includes \"${name}\" of ${owner}, which ${target} does not link\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "the include table ${TABLE} lists no files")
endif()
if(faults)
  message(FATAL_ERROR "Includes across the link graph:\n${faults}")
endif()
message(STATUS "${checked} files include only headers of what their targets link")
