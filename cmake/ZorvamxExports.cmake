# The export files of the library, written from the one list of its exports
# (src/library/expected-exports.txt, whose opening comment gives the fields):
#
#   ZORVAMX_EXPORTS_DEF          Windows: the DLL's module-definition file, the
#                                Visual C++ names = what implements them
#   ZORVAMX_EXPORTS_IMPORT_DEF   Windows: the same names alone (data marked so,
#                                that no call thunk is made for it), for the
#                                Visual C++ import library
#   ZORVAMX_EXPORTS_VERSION_SCRIPT  Linux: the shared library's version script
set(ZORVAMX_EXPORTS_LIST ${PROJECT_SOURCE_DIR}/src/library/expected-exports.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZORVAMX_EXPORTS_LIST})
file(STRINGS ${ZORVAMX_EXPORTS_LIST} zorvamx_export_lines REGEX "^[^# \t]")

set(zorvamx_def "; Written by the build from src/library/expected-exports.txt.\nEXPORTS\n")
set(zorvamx_import_def "LIBRARY ZORVAMXAPOGUILibrary.dll\nEXPORTS\n")
set(zorvamx_node "")
set(zorvamx_globals "")
foreach(line IN LISTS zorvamx_export_lines)
  if(line MATCHES "^version-node[ \t]+([^ \t]+)$")
    set(zorvamx_node ${CMAKE_MATCH_1})
    continue()
  endif()
  if(NOT line MATCHES "^([^ \t]+)[ \t]+([^ \t]+)[ \t]+([^ \t]+)[ \t]+")
    message(FATAL_ERROR "${ZORVAMX_EXPORTS_LIST}: not NAME FACE IMPLEMENTATION WHAT: ${line}")
  endif()
  set(name ${CMAKE_MATCH_1})
  set(face ${CMAKE_MATCH_2})
  set(implementation ${CMAKE_MATCH_3})
  if(face STREQUAL "gnu" OR face STREQUAL "so")
    string(APPEND zorvamx_globals "    ${name};\n")
  elseif(face STREQUAL "msvc" OR face STREQUAL "msvc-data")
    if(implementation STREQUAL "-")
      message(FATAL_ERROR "${ZORVAMX_EXPORTS_LIST}: ${name} names nothing that implements it")
    endif()
    set(data "")
    if(face STREQUAL "msvc-data")
      set(data " DATA")
    endif()
    string(APPEND zorvamx_def "  ${name} = ${implementation}${data}\n")
    string(APPEND zorvamx_import_def "  ${name}${data}\n")
  else()
    message(FATAL_ERROR "${ZORVAMX_EXPORTS_LIST}: ${name} has the face '${face}', not gnu, so, msvc or msvc-data")
  endif()
endforeach()
if(NOT zorvamx_node)
  message(FATAL_ERROR "${ZORVAMX_EXPORTS_LIST} has no line 'version-node NAME'")
endif()

set(ZORVAMX_EXPORTS_DEF ${PROJECT_BINARY_DIR}/library/msvc-abi.def)
set(ZORVAMX_EXPORTS_IMPORT_DEF ${PROJECT_BINARY_DIR}/library/ZORVAMXAPOGUILibrary.def)
set(ZORVAMX_EXPORTS_VERSION_SCRIPT ${PROJECT_BINARY_DIR}/library/linux-exports.map)
set_source_files_properties(${ZORVAMX_EXPORTS_DEF} PROPERTIES GENERATED TRUE)
# Written only when changed, so that a reconfigure relinks nothing.
file(GENERATE OUTPUT ${ZORVAMX_EXPORTS_DEF} CONTENT "${zorvamx_def}")
file(GENERATE OUTPUT ${ZORVAMX_EXPORTS_IMPORT_DEF} CONTENT "${zorvamx_import_def}")
file(GENERATE OUTPUT ${ZORVAMX_EXPORTS_VERSION_SCRIPT}
     CONTENT "${zorvamx_node} {\n  global:\n${zorvamx_globals}  local:\n    *;\n};\n")
