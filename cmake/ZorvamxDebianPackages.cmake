# Debian binary packages, one per install component (configure with
# -DCMAKE_INSTALL_PREFIX=/usr):
#   libzorvamxapoguilibrary1     runtime      the shared library
#   libzorvamxapoguilibrary-dev  development  the header, the link, the CMake and pkg-config files
#   zorvamx-tools                tools        zorvamx-reg and zorvamx-panel with their man pages
# each with its copyright file and changelog, the binaries stripped.

# The Debian revision and the upstream version come from the changelog's
# latest entry, which must name this project's version.
set(ZORVAMX_DEBIAN_CHANGELOG ${PROJECT_SOURCE_DIR}/packaging/debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${ZORVAMX_DEBIAN_CHANGELOG} ${PROJECT_SOURCE_DIR}/NOTICE)
file(STRINGS ${ZORVAMX_DEBIAN_CHANGELOG} ZORVAMX_DEBIAN_LATEST LIMIT_COUNT 1)
if(NOT ZORVAMX_DEBIAN_LATEST MATCHES "^[a-z0-9.+-]+ \\(([^)-]+)-([^)]+)\\)")
  message(FATAL_ERROR "${ZORVAMX_DEBIAN_CHANGELOG}: no version in '${ZORVAMX_DEBIAN_LATEST}'")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "${ZORVAMX_DEBIAN_CHANGELOG} is at ${CMAKE_MATCH_1}, the project at ${PROJECT_VERSION}")
endif()
set(CPACK_DEBIAN_PACKAGE_RELEASE ${CMAKE_MATCH_2})

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development tools)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZORVAMX_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Stripped, as Debian's policy asks. (cpack's -dbgsym packages are no
# good: their md5sums name the build folder's paths.)
set(CPACK_STRIP_FILES ON)
# What cpack leaves to be done: the .comment sections, the documents
# compressed with their links, the Multi-Arch fields and the ldconfig
# scripts that the triggers make needless.
find_program(ZORVAMX_OBJCOPY NAMES ${CMAKE_OBJCOPY} objcopy REQUIRED)
set(CPACK_ZORVAMX_OBJCOPY ${ZORVAMX_OBJCOPY})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/ZorvamxDebianStaging.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/ZorvamxDebianControl.cmake)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libzorvamxapoguilibrary${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libzorvamxapoguilibrary-dev)
# Both may be installed for several architectures at once: the header and
# the documents are the same on each, the rest is in the architecture's
# library folder. (The tools are not: one zorvamx-reg per system.)
set(CPACK_ZORVAMX_MULTIARCH_SAME
  ${CPACK_DEBIAN_RUNTIME_PACKAGE_NAME} ${CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME})
# The symbols file: each export of the shared library, with the version
# that first had it (all came with 1.0.0.4).
set(ZORVAMX_PACKAGING_DIR ${PROJECT_BINARY_DIR}/packaging)
include(${PROJECT_SOURCE_DIR}/cmake/ZorvamxExports.cmake)
zorvamx_read_exports()
set(ZORVAMX_SYMBOLS " ${ZORVAMX_EXPORTS_NODE}@${ZORVAMX_EXPORTS_NODE} 1.0.0.4\n")
foreach(name IN LISTS ZORVAMX_EXPORTS_SO)
  string(APPEND ZORVAMX_SYMBOLS " ${name}@${ZORVAMX_EXPORTS_NODE} 1.0.0.4\n")
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/symbols.in
  ${ZORVAMX_PACKAGING_DIR}/symbols @ONLY)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/packaging/debian/triggers ${ZORVAMX_PACKAGING_DIR}/symbols)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
"controller behind an audio enhancement's settings window
The library reads and writes the switches of an audio enhancement in the
registry, watches them and the audio endpoint's effect properties, and
drives a view that the host application implements. On Linux it works on
a folder tree that stands in for the registry.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
  "${CPACK_DEBIAN_RUNTIME_PACKAGE_NAME} (= ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
"development files of ZORVAMXAPOGUILibrary
The public header, the link to the shared library, the CMake package
(find_package(ZORVAMXAPOGUILibrary), target ZORVAMX::ZORVAMXAPOGUILibrary)
and the pkg-config file, for building hosts of the library.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME zorvamx-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_TOOLS_DESCRIPTION
"registry tool and terminal settings panel of ZORVAMXAPOGUILibrary
zorvamx-reg reads, writes, exports, imports and watches the folder tree that
stands in for the registry, as reg does on Windows; zorvamx-panel shows the
enhancement's settings in a terminal and follows every change.")

# Each package's copyright file and changelog, where Debian's policy puts
# them.
file(STRINGS ${PROJECT_SOURCE_DIR}/NOTICE ZORVAMX_NOTICE_LINES)
set(ZORVAMX_NOTICE_TEXT "")
foreach(line IN LISTS ZORVAMX_NOTICE_LINES)
  if(line STREQUAL "")
    string(APPEND ZORVAMX_NOTICE_TEXT " .\n")
  else()
    string(APPEND ZORVAMX_NOTICE_TEXT " ${line}\n")
  endif()
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/ZorvamxReleaseDate.cmake)
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/copyright.in
  ${ZORVAMX_PACKAGING_DIR}/copyright @ONLY)
include(${CMAKE_CURRENT_LIST_DIR}/ZorvamxGzip.cmake)
zorvamx_gzip(${ZORVAMX_DEBIAN_CHANGELOG} ${ZORVAMX_PACKAGING_DIR}/changelog.Debian.gz
  "Compressing the Debian changelog")
add_custom_target(zorvamx_debian_changelog ALL DEPENDS ${ZORVAMX_PACKAGING_DIR}/changelog.Debian.gz)
# And lintian's override of the one tag that speaks of Debian's own archive:
# these packages are not uploaded there, so no bug of theirs is closed.
foreach(component IN ITEMS RUNTIME DEVELOPMENT TOOLS)
  string(TOLOWER ${component} component_name)
  install(FILES ${ZORVAMX_PACKAGING_DIR}/copyright ${ZORVAMX_PACKAGING_DIR}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${component}_PACKAGE_NAME}
    COMPONENT ${component_name})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
    RENAME ${CPACK_DEBIAN_${component}_PACKAGE_NAME}
    COMPONENT ${component_name})
endforeach()
set(ZORVAMX_DEV_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME})
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${ZORVAMX_DEV_DOCDIR} COMPONENT development)
install(FILES ${ZORVAMX_PACKAGE_DOCS} DESTINATION ${ZORVAMX_DEV_DOCDIR}/docs COMPONENT development)
