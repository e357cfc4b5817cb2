# Every top-level engine folder is one subsystem, declared in its own
# CMakeLists.txt by one call:
#
#   ku_subsystem(NAME [DEPENDS folder...] [LIBS lib...] [TEST_LIBS lib...] [APART file...])
#
# It builds a static library NAME from every .cpp below the folder (leaving
# out tests/ and the process entry), records which other top-level folders
# the folder's code may include (checked by the include-rules test), links
# LIBS into the engine, and registers one GoogleTest executable per
# tests/*.cpp and */tests/*.cpp, linked with TEST_LIBS as well. With KU_UNITY the library compiles its
# files in batches of KU_UNITY_BATCH, each batch one file that includes them; the APART files (relative to
# the folder) compile on their own: each has a file-local name that a file of its batch has too, or prints
# its build time, which would keep its whole batch from ever coming from the compiler cache. The root adds the folder with
# one add_subdirectory line; ku_engine links every object of every subsystem (the program through
# ku_engine_static, tests and tools through one shared library of them all).

define_property(GLOBAL PROPERTY KU_SUBSYSTEMS BRIEF_DOCS "engine subsystems in link order" FULL_DOCS "-")
define_property(GLOBAL PROPERTY KU_SUBSYSTEM_LIBS BRIEF_DOCS "outside libraries of the subsystems" FULL_DOCS "-")

function(ku_subsystem name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "DEPENDS;LIBS;TEST_LIBS;APART")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(FILTER sources EXCLUDE REGEX "/tests/")
  list(FILTER sources EXCLUDE REGEX "_main\\.cpp$")
  if(sources)
    if(KU_UNITY)
      ku_unity_batches(sources ${name} ${sources} APART ${arg_APART})
    endif()
    add_library(${name} STATIC ${sources})
  else()
    # a folder of records only: nothing to compile yet
    add_library(${name} INTERFACE)
  endif()
  get_target_property(type ${name} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE Threads::Threads ${arg_LIBS})
  else()
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC Threads::Threads ${arg_LIBS})
    set_property(GLOBAL APPEND PROPERTY KU_SUBSYSTEMS ${name})
  endif()
  set_property(GLOBAL APPEND PROPERTY KU_SUBSYSTEM_LIBS ${arg_LIBS})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  list(JOIN arg_DEPENDS "," deps)
  set_property(GLOBAL APPEND PROPERTY KU_INCLUDE_RULES "${folder}:${folder},${deps}")

  if(KU_TESTS AND NOT KU_FUZZ)
    # the folder's own tests, and those of each subsystem in a subfolder of it
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*/tests/*.cpp)
    foreach(src ${tests})
      get_filename_component(stem ${src} NAME_WE)
      set(exe ${name}_${stem})
      add_executable(${exe} ${src})
      target_link_libraries(${exe} PRIVATE kutest ku_engine ${arg_TEST_LIBS})
      ku_test_pch(${exe})
      ku_add_test(${exe})
    endforeach()
  endif()
endfunction()

# Sets out to the batch files of library name, and the files kept apart, in place of its sources. A batch
# includes its files by their path in the tree (found through the tree's include folder), so the batch is the
# same text in every clone and the compiler cache shares it between clones; a batch is rewritten only when
# its files change, so a new configure recompiles nothing.
function(ku_unity_batches out name)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "APART")
  set(apart)
  foreach(file ${arg_APART})
    list(APPEND apart ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
  set(result)
  set(batch)
  set(count 0)
  set(index 0)
  foreach(src ${arg_UNPARSED_ARGUMENTS} "")
    if(src IN_LIST apart OR src MATCHES "\\.c$")
      list(APPEND result ${src})
      continue()
    endif()
    if(NOT src STREQUAL "")
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
      string(APPEND batch "#include \"${rel}\"\n")
      math(EXPR count "${count} + 1")
    endif()
    if(count GREATER 0 AND (count EQUAL KU_UNITY_BATCH OR src STREQUAL ""))
      set(file ${CMAKE_CURRENT_BINARY_DIR}/unity/${name}_${index}.cpp)
      file(CONFIGURE OUTPUT ${file} CONTENT "// generated: one batch of ${name}'s files\n${batch}")
      list(APPEND result ${file})
      set(batch)
      set(count 0)
      math(EXPR index "${index} + 1")
    endif()
  endforeach()
  foreach(file ${arg_APART})
    if(NOT ${CMAKE_CURRENT_SOURCE_DIR}/${file} IN_LIST arg_UNPARSED_ARGUMENTS)
      message(FATAL_ERROR "${name}: ${file}, kept apart from the batches, is not one of the folder's files")
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Test program exe compiles with GoogleTest precompiled once for every test program (with KU_PCH; the
# header's program, declared after the subsystems in tests/support/, takes up every one listed here). Its
# compile options must then be those of the others: another optimisation level, or a define GoogleTest
# reads, makes the compiler refuse the header, which fails the build (-Winvalid-pch).
define_property(GLOBAL PROPERTY KU_PCH_PROGRAMS BRIEF_DOCS "test programs on the shared header" FULL_DOCS "-")
function(ku_test_pch exe)
  set_property(GLOBAL APPEND PROPERTY KU_PCH_PROGRAMS ${exe})
endfunction()

# After every subsystem is added: link every object of every subsystem. Many
# objects are reached only through what they register at start-up (console
# variables, commands), never by a symbol, so the linker must not drop any;
# with every object in, the layers' calls into each other need no rescan.
function(ku_finish_engine)
  get_property(libs GLOBAL PROPERTY KU_SUBSYSTEMS)
  get_property(extra GLOBAL PROPERTY KU_SUBSYSTEM_LIBS)
  list(JOIN libs "," group)
  set_property(TARGET ku_engine_static PROPERTY INTERFACE_LINK_LIBRARIES "$<LINK_LIBRARY:WHOLE_ARCHIVE,${group}>" ${extra} Threads::Threads)
  if(TARGET ku_engine_shared)
    # Tests, fuzz targets and benchmarks share the engine as one shared library: each of hundreds of
    # programs holding its own sanitized copy of the whole engine would take tens of gigabytes.
    target_link_libraries(ku_engine_shared PRIVATE ku_engine_static)
    target_include_directories(ku_engine INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(ku_engine INTERFACE ku_engine_shared ${extra} Threads::Threads)
  else()
    target_link_libraries(ku_engine INTERFACE ku_engine_static)
  endif()
  get_property(rules GLOBAL PROPERTY KU_INCLUDE_RULES)
  string(REPLACE ";" "|" rules "${rules}")
  set(KU_INCLUDE_RULES "${rules}" PARENT_SCOPE)
endfunction()

# Registers the GoogleTest program exe as a test run from the source folder. A long program is started
# first in a parallel run (its COST in KU_TEST_COSTS, about its seconds under the sanitizers), so none
# begins near the end; one listed in KU_TEST_SHARDS runs as that many tests, exe_1of4 and so on, each a
# disjoint share of its cases through GoogleTest's sharding. Its cases must then not depend on each other.
# Further properties go on every test of the program through ku_test_properties.
function(ku_add_test exe)
  get_property(costs GLOBAL PROPERTY KU_TEST_COSTS)
  get_property(shards GLOBAL PROPERTY KU_TEST_SHARDS)
  set(cost 0)
  set(count 1)
  foreach(entry ${costs})
    if(entry MATCHES "^${exe}=([0-9]+)$")
      set(cost ${CMAKE_MATCH_1})
    endif()
  endforeach()
  foreach(entry ${shards})
    if(entry MATCHES "^${exe}=([0-9]+)$")
      set(count ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(count EQUAL 1)
    add_test(NAME ${exe} COMMAND ${exe} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
    set_tests_properties(${exe} PROPERTIES COST ${cost})
    return()
  endif()
  math(EXPR last "${count} - 1")
  math(EXPR shareCost "${cost} / ${count}")
  foreach(i RANGE ${last})
    math(EXPR n "${i} + 1")
    add_test(NAME ${exe}_${n}of${count} COMMAND ${exe} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
    set_tests_properties(${exe}_${n}of${count} PROPERTIES COST ${shareCost}
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${count};GTEST_SHARD_INDEX=${i}")
  endforeach()
endfunction()

# Sets one property on every test ku_add_test made of exe; ENVIRONMENT adds to what the shards set.
function(ku_test_property exe property)
  get_property(shards GLOBAL PROPERTY KU_TEST_SHARDS)
  set(tests ${exe})
  foreach(entry ${shards})
    if(entry MATCHES "^${exe}=([0-9]+)$")
      set(tests)
      foreach(n RANGE 1 ${CMAKE_MATCH_1})
        list(APPEND tests ${exe}_${n}of${CMAKE_MATCH_1})
      endforeach()
    endif()
  endforeach()
  foreach(test ${tests})
    if(property STREQUAL "ENVIRONMENT")
      set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT ${ARGN})
    else()
      set_property(TEST ${test} PROPERTY ${property} ${ARGN})
    endif()
  endforeach()
endfunction()

# After every target is declared: no define but those of the path file (tests/support/TestPaths.cpp) may hold
# the tree's or the build folder's path, or a program's through $<TARGET_FILE>. The compiler cache rewrites
# paths on the command line, not inside a define's text, so each object with such a define would be compiled
# again in every new clone instead of coming from the cache.
function(ku_check_path_defines)
  set(dirs ${PROJECT_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(defines DIRECTORY ${dir} PROPERTY COMPILE_DEFINITIONS)
    set(owners)
    foreach(define ${defines})
      list(APPEND owners "${dir}")
    endforeach()
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      if(target STREQUAL "kutestpaths")
        continue()
      endif()
      foreach(property COMPILE_DEFINITIONS INTERFACE_COMPILE_DEFINITIONS)
        get_target_property(own ${target} ${property})
        if(own)
          foreach(define ${own})
            list(APPEND defines "${define}")
            list(APPEND owners ${target})
          endforeach()
        endif()
      endforeach()
    endforeach()
    foreach(define owner IN ZIP_LISTS defines owners)
      string(FIND "${define}" "${PROJECT_SOURCE_DIR}" source)
      string(FIND "${define}" "${PROJECT_BINARY_DIR}" binary)
      if(NOT source EQUAL -1 OR NOT binary EQUAL -1 OR define MATCHES "\\$<TARGET_(FILE|LINKER_FILE|SONAME_FILE)")
        message(FATAL_ERROR "${owner}: the define ${define} holds a path of this clone, which keeps its objects out "
          "of the compiler cache in other clones; give the path a function in tests/support/TestPaths.h instead")
      endif()
    endforeach()
  endwhile()
endfunction()
