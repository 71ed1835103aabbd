# brindlecast_library(NAME DIRS dir... LINKS lib...)
# A static library of every .cpp below the given folders (relative to the
# calling CMakeLists), with the repository root and the folders on the include
# path. New files are picked up at the next build.
function(brindlecast_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;LINKS" ${ARGN})
  if(NOT ARG_DIRS)
    set(ARG_DIRS .)
  endif()
  set(sources)
  set(includes)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp")
    list(APPEND sources ${found})
    list(APPEND includes "${CMAKE_CURRENT_SOURCE_DIR}/${dir}")
  endforeach()
  if(NOT sources)
    # A library whose code has not landed yet still links.
    set(empty "${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp")
    file(WRITE "${empty}" "// no sources yet\n")
    set(sources "${empty}")
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${includes} "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
endfunction()
