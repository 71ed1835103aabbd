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

# brindlecast_qt_pch(TARGET)
# Precompiles the Qt headers most user-interface sources include (option
# BRINDLECAST_QT_PCH); the compiler cache keeps hitting with the sloppiness
# that scripts/env.sh sets.
function(brindlecast_qt_pch target)
  if(BRINDLECAST_QT_PCH)
    target_precompile_headers(${target} PRIVATE
      <memory> <string> <vector> <functional>
      <QtCore/QObject> <QtCore/QString> <QtWidgets/QWidget> <QtWidgets/QApplication>
      <QtWidgets/QLabel> <QtWidgets/QPushButton> <QtWidgets/QComboBox> <QtWidgets/QLineEdit>
      <QtWidgets/QTableWidget> <QtWidgets/QBoxLayout> <QtWidgets/QDialog>)
  endif()
endfunction()
