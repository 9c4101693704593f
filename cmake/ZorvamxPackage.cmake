# The packages, made by cpack from the install rules of a build configured
# with -DZORVAMX_PACKAGING=ON (scripts/package makes both; docs/packages.md):
# on Linux the Debian packages (ZorvamxDebianPackages.cmake), on Windows the
# SDK zip (ZorvamxWindowsSdkZip.cmake).
set(CPACK_PACKAGE_NAME ZORVAMXAPOGUILibrary)
set(CPACK_PACKAGE_VENDOR Halvorn)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${ZORVAMX_PACKAGE_MAINTAINER}")
# The README with the documents it links to, laid out as in the sources.
set(ZORVAMX_PACKAGE_DOCS
  ${PROJECT_SOURCE_DIR}/docs/try-it.md
  ${PROJECT_SOURCE_DIR}/docs/windows-host.md
  ${PROJECT_SOURCE_DIR}/docs/packages.md
  ${PROJECT_SOURCE_DIR}/docs/win32-host.png)

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/ZorvamxWindowsSdkZip.cmake)
else()
  include(${CMAKE_CURRENT_LIST_DIR}/ZorvamxDebianPackages.cmake)
endif()

include(CPack)
