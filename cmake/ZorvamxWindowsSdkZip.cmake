# The Windows SDK zip, ZORVAMXAPOGUILibrary-<version>-win64.zip: the DLL
# stripped with its debug information beside it (a GCC build has no PDB to
# give: GCC writes DWARF only), both import libraries, the header, the CMake
# package, the pkg-config file, the documents with the sample hosts they
# build (examples/) and the NOTICE, under one folder of the zip's name.

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "The controller behind an audio enhancement's settings window: Windows SDK")
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# Everything in the one zip; the DLL is stripped below, not by cpack.
set(CPACK_STRIP_FILES OFF)
install(FILES ${PROJECT_SOURCE_DIR}/NOTICE ${PROJECT_SOURCE_DIR}/README.md
  DESTINATION . COMPONENT development)
install(FILES ${ZORVAMX_PACKAGE_DOCS} DESTINATION docs COMPONENT development)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/win32_host ${PROJECT_SOURCE_DIR}/examples/clang_cl_host
  DESTINATION examples COMPONENT development)
# The documents' links to what the zip does not hold become plain text.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/ZorvamxSdkZipStaging.cmake)
# ZORVAMXAPOGUILibrary.dll.debug beside the DLL, which names it in its
# .gnu_debuglink section (with its checksum): gdb and lldb find it there.
find_program(ZORVAMX_OBJCOPY NAMES ${CMAKE_OBJCOPY} x86_64-w64-mingw32-objcopy REQUIRED)
install(CODE "
  set(dll \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:ZORVAMXAPOGUILibrary>\")
  message(STATUS \"Splitting the debug information off: \${dll}.debug\")
  execute_process(COMMAND \"${ZORVAMX_OBJCOPY}\" --only-keep-debug \"\${dll}\" \"\${dll}.debug\"
                  COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND \"${ZORVAMX_OBJCOPY}\" --strip-all \"--add-gnu-debuglink=\${dll}.debug\" \"\${dll}\"
                  COMMAND_ERROR_IS_FATAL ANY)
  " COMPONENT runtime)
