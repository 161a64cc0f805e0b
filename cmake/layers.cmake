# Libraries that show only their own headers, and the table the include check reads.
#
# Every library gets an include root of its own in the build tree, holding links to its headers
# at their paths in the source tree: `#include "runtime/keys.h"` then compiles only in a target
# that links corvik_runtime (directly, or through a library that links it PUBLIC).
#
# Each target registered here is written to include_table.txt at the end of the configure step,
# with the files it compiles, the headers it shows and the targets whose headers it may use
# (read from its link libraries), for tests/check-includes.cmake.

set(CORVIK_INCLUDE_ROOT ${CMAKE_BINARY_DIR}/include)

# Headers of libraries from outside, and the target a file must link to include them.
set(CORVIK_EXTERNAL_HEADERS
  sqlite3.h=PkgConfig::SQLITE3
  curses.h=PkgConfig::NCURSESW
  ncurses.h=PkgConfig::NCURSESW
  term.h=PkgConfig::NCURSESW
  vips/vips.h=PkgConfig::VIPS
  gmodule.h=PkgConfig::GMODULE
  lcms2.h=PkgConfig::LCMS2
  jpeglib.h=PkgConfig::JPEG
  jerror.h=PkgConfig::JPEG
  libdeflate.h=PkgConfig::DEFLATE
  gtest/gtest.h=GTest::gtest
  gmock/gmock.h=GTest::gmock)

# Adds `target` to the include table, with `files` (absolute paths) among those it compiles.
function(corvik_checked target)
  set_property(GLOBAL APPEND PROPERTY CORVIK_CHECKED_TARGETS ${target})
  set_property(TARGET ${target} APPEND PROPERTY CORVIK_CHECKED_FILES ${ARGN})
endfunction()

# Shows `headers` (absolute paths in the source tree) to `target` and, with PUBLIC or INTERFACE,
# to whatever links it; no other header of their folders comes with them.
function(corvik_expose target scope)
  set(root ${CORVIK_INCLUDE_ROOT}/${target})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  foreach(header ${ARGN})
    file(RELATIVE_PATH name ${CMAKE_SOURCE_DIR} ${header})
    get_filename_component(folder ${root}/${name} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(CREATE_LINK ${header} ${root}/${name} SYMBOLIC)
    set_property(TARGET ${target} APPEND PROPERTY CORVIK_HEADERS ${name})
    set_property(GLOBAL APPEND PROPERTY CORVIK_SHOWN_HEADERS ${header})
  endforeach()
  target_include_directories(${target} ${scope} ${root})
  corvik_checked(${target} ${ARGN})
endfunction()

# One static library per folder: corvik_layer(<folder> [PUBLIC libs...] [PRIVATE libs...]).
# PUBLIC for what its headers include (and so its users may use), PRIVATE for the rest.
function(corvik_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PUBLIC;PRIVATE")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(corvik_${name} STATIC ${sources} ${headers})
  set_target_properties(corvik_${name} PROPERTIES LINKER_LANGUAGE CXX)
  target_link_libraries(corvik_${name} PUBLIC ${arg_PUBLIC} PRIVATE ${arg_PRIVATE})
  corvik_expose(corvik_${name} PUBLIC ${headers})
  corvik_checked(corvik_${name} ${sources})
endfunction()

# The targets whose usage requirements (include roots) reach a target linking `libraries`:
# each of them, and what each links PUBLIC or INTERFACE, all the way down.
function(_corvik_usage_closure out)
  set(seen "")
  set(todo ${ARGN})
  while(todo)
    list(POP_FRONT todo lib)
    if(lib MATCHES "^\\$<" OR NOT TARGET ${lib} OR lib IN_LIST seen)
      continue()  # link-only entries and plain flags or files show no headers
    endif()
    list(APPEND seen ${lib})
    get_target_property(next ${lib} INTERFACE_LINK_LIBRARIES)
    if(next)
      list(APPEND todo ${next})
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Writes the include table: lines of "<kind> <target> <value>", kinds `sees` (a target whose
# headers it may include), `file` (a file it compiles or shows, relative to the source tree)
# and `header` (an include name it shows), and "external <header> <target>".
function(corvik_write_include_table path)
  set(text "")
  get_property(targets GLOBAL PROPERTY CORVIK_CHECKED_TARGETS)
  list(REMOVE_DUPLICATES targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(links ${target} LINK_LIBRARIES)
    endif()
    if(NOT links)
      set(links "")
    endif()
    _corvik_usage_closure(sees ${links})
    foreach(seen ${target} ${sees})
      string(APPEND text "sees ${target} ${seen}\n")
    endforeach()
    get_target_property(files ${target} CORVIK_CHECKED_FILES)
    if(NOT files)
      set(files "")
    endif()
    list(REMOVE_DUPLICATES files)
    foreach(file ${files})
      file(RELATIVE_PATH name ${CMAKE_SOURCE_DIR} ${file})
      string(APPEND text "file ${target} ${name}\n")
    endforeach()
    get_target_property(headers ${target} CORVIK_HEADERS)
    foreach(header ${headers})
      if(header)
        string(APPEND text "header ${target} ${header}\n")
      endif()
    endforeach()
  endforeach()
  foreach(entry ${CORVIK_EXTERNAL_HEADERS})
    string(REPLACE "=" " " entry ${entry})
    string(APPEND text "external ${entry}\n")
  endforeach()
  file(WRITE ${path} ${text})
endfunction()
