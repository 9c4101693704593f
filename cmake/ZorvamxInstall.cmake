# Installs the public header, the library and a CMake package, so that a host
# builds against an installed copy with
#
#   find_package(ZORVAMXAPOGUILibrary 1.0 CONFIG REQUIRED)
#   target_link_libraries(app PRIVATE ZORVAMX::ZORVAMXAPOGUILibrary)
#
# or, without CMake, with `pkg-config --cflags --libs ZORVAMXAPOGUILibrary`.
#
# Layout: the header in include/, the shared library in lib/ (Linux, as
# libZORVAMXAPOGUILibrary.so.1.0.0.4 with the links .so.1 and .so) or the
# DLL in bin/ with its import libraries in lib/ (Windows: the GNU
# libZORVAMXAPOGUILibrary.dll.a and the Visual C++ ZORVAMXAPOGUILibrary.lib),
# the package files in lib/cmake/ZORVAMXAPOGUILibrary/ and lib/pkgconfig/.
# The tools add their own rules (tools/CMakeLists.txt).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZORVAMX_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/ZORVAMXAPOGUILibrary
    CACHE STRING "Where the CMake package files go, relative to the prefix")
set(ZORVAMX_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    CACHE STRING "Where the pkg-config file goes, relative to the prefix")

install(TARGETS ZORVAMXAPOGUILibrary EXPORT ZORVAMXAPOGUILibraryTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
    NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/include/ZORVAMXAPOGUILibrary.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
# The Visual C++ linkers' import library (src/CMakeLists.txt), beside the
# GNU one.
if(WIN32)
  install(FILES $<TARGET_LINKER_FILE_DIR:ZORVAMXAPOGUILibrary>/ZORVAMXAPOGUILibrary.lib
    DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
endif()

install(EXPORT ZORVAMXAPOGUILibraryTargets
  NAMESPACE ZORVAMX::
  DESTINATION ${ZORVAMX_INSTALL_CMAKEDIR}
  COMPONENT development)
configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/ZORVAMXAPOGUILibraryConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ZORVAMXAPOGUILibraryConfig.cmake
  INSTALL_DESTINATION ${ZORVAMX_INSTALL_CMAKEDIR})
# 1.0.0.4; a host asking for any 1.x gets it.
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/ZORVAMXAPOGUILibraryConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/ZORVAMXAPOGUILibraryConfig.cmake
  ${PROJECT_BINARY_DIR}/ZORVAMXAPOGUILibraryConfigVersion.cmake
  DESTINATION ${ZORVAMX_INSTALL_CMAKEDIR} COMPONENT development)

# pkg-config: paths relative to the file itself, so the prefix can move;
# in the Debian packages the system's own, plain paths.
if(ZORVAMX_PACKAGING AND NOT WIN32)
  set(ZORVAMX_PC_PREFIX ${CMAKE_INSTALL_PREFIX})
else()
  file(RELATIVE_PATH ZORVAMX_PC_TO_PREFIX
    /prefix/${ZORVAMX_INSTALL_PKGCONFIGDIR} /prefix)
  string(REGEX REPLACE "/$" "" ZORVAMX_PC_TO_PREFIX "${ZORVAMX_PC_TO_PREFIX}")
  set(ZORVAMX_PC_PREFIX "\${pcfiledir}/${ZORVAMX_PC_TO_PREFIX}")
endif()
if(WIN32)
  set(ZORVAMX_PC_CFLAGS " -DZORVAMX_API=__declspec(dllimport)")
else()
  set(ZORVAMX_PC_CFLAGS "")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/ZORVAMXAPOGUILibrary.pc.in
  ${PROJECT_BINARY_DIR}/ZORVAMXAPOGUILibrary.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/ZORVAMXAPOGUILibrary.pc
  DESTINATION ${ZORVAMX_INSTALL_PKGCONFIGDIR} COMPONENT development)
