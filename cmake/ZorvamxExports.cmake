# The one list of the library's exports, src/library/expected-exports.txt
# (its opening comment gives the fields), read for the build's export files
# and the Debian symbols file.

# zorvamx_read_exports(): sets, in the caller's scope,
#   ZORVAMX_EXPORTS_NODE  the shared library's version node
#   ZORVAMX_EXPORTS_SO    the shared library's names (faces gnu and so)
#   ZORVAMX_EXPORTS_MSVC  the Visual C++ names, each as a module-definition
#                         line: NAME = IMPLEMENTATION, with DATA for data
function(zorvamx_read_exports)
  set(list ${PROJECT_SOURCE_DIR}/src/library/expected-exports.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list})
  file(STRINGS ${list} lines REGEX "^[^# \t]")
  set(node "")
  set(so "")
  set(msvc "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^version-node[ \t]+([^ \t]+)$")
      set(node ${CMAKE_MATCH_1})
      continue()
    endif()
    if(NOT line MATCHES "^([^ \t]+)[ \t]+([^ \t]+)[ \t]+([^ \t]+)[ \t]+")
      message(FATAL_ERROR "${list}: not NAME FACE IMPLEMENTATION WHAT: ${line}")
    endif()
    set(name ${CMAKE_MATCH_1})
    set(face ${CMAKE_MATCH_2})
    set(implementation ${CMAKE_MATCH_3})
    if(face STREQUAL "gnu" OR face STREQUAL "so")
      list(APPEND so ${name})
    elseif(face STREQUAL "msvc" OR face STREQUAL "msvc-data")
      if(implementation STREQUAL "-")
        message(FATAL_ERROR "${list}: ${name} names nothing that implements it")
      endif()
      if(face STREQUAL "msvc-data")
        list(APPEND msvc "${name} = ${implementation} DATA")
      else()
        list(APPEND msvc "${name} = ${implementation}")
      endif()
    else()
      message(FATAL_ERROR "${list}: ${name} has the face '${face}', not gnu, so, msvc or msvc-data")
    endif()
  endforeach()
  if(NOT node)
    message(FATAL_ERROR "${list} has no line 'version-node NAME'")
  endif()
  set(ZORVAMX_EXPORTS_NODE ${node} PARENT_SCOPE)
  set(ZORVAMX_EXPORTS_SO ${so} PARENT_SCOPE)
  set(ZORVAMX_EXPORTS_MSVC ${msvc} PARENT_SCOPE)
endfunction()

# zorvamx_write_export_files(): writes the export files into this
# directory's build folder, and sets in the caller's scope where they are:
#   ZORVAMX_EXPORTS_DEF             Windows: the DLL's module-definition file,
#                                   the Visual C++ names = what implements them
#   ZORVAMX_EXPORTS_IMPORT_DEF      Windows: the same names alone (data marked
#                                   so, that no call thunk is made for it), for
#                                   the Visual C++ import library
#   ZORVAMX_EXPORTS_VERSION_SCRIPT  Linux: the shared library's version script
# Each is written only when it changes, so that a reconfigure relinks nothing.
function(zorvamx_write_export_files)
  zorvamx_read_exports()
  set(def "; Written by the build from src/library/expected-exports.txt.\nEXPORTS\n")
  set(importDef "LIBRARY ZORVAMXAPOGUILibrary.dll\nEXPORTS\n")
  foreach(line IN LISTS ZORVAMX_EXPORTS_MSVC)
    string(APPEND def "  ${line}\n")
    string(REGEX REPLACE " = [^ ]+" "" name "${line}")
    string(APPEND importDef "  ${name}\n")
  endforeach()
  # The API alone: everything else, the C++ runtime's template instances
  # included, stays inside.
  set(script "${ZORVAMX_EXPORTS_NODE} {\n  global:\n")
  foreach(name IN LISTS ZORVAMX_EXPORTS_SO)
    string(APPEND script "    ${name};\n")
  endforeach()
  string(APPEND script "  local:\n    *;\n};\n")

  set(folder ${CMAKE_CURRENT_BINARY_DIR}/library)
  file(GENERATE OUTPUT ${folder}/msvc-abi.def CONTENT "${def}")
  file(GENERATE OUTPUT ${folder}/ZORVAMXAPOGUILibrary.def CONTENT "${importDef}")
  file(GENERATE OUTPUT ${folder}/linux-exports.map CONTENT "${script}")
  set_source_files_properties(${folder}/msvc-abi.def PROPERTIES GENERATED TRUE)
  set(ZORVAMX_EXPORTS_DEF ${folder}/msvc-abi.def PARENT_SCOPE)
  set(ZORVAMX_EXPORTS_IMPORT_DEF ${folder}/ZORVAMXAPOGUILibrary.def PARENT_SCOPE)
  set(ZORVAMX_EXPORTS_VERSION_SCRIPT ${folder}/linux-exports.map PARENT_SCOPE)
endfunction()
