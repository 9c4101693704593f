# The release's date, the day of packaging/debian/changelog's latest entry:
# ZORVAMX_RELEASE_DATE ("24 Dec 2026", for the man pages) and
# ZORVAMX_RELEASE_YEAR (for the copyright).
set(ZORVAMX_CHANGELOG ${PROJECT_SOURCE_DIR}/packaging/debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZORVAMX_CHANGELOG})
file(STRINGS ${ZORVAMX_CHANGELOG} ZORVAMX_CHANGELOG_TRAILER REGEX "^ -- " LIMIT_COUNT 1)
if(NOT ZORVAMX_CHANGELOG_TRAILER MATCHES "  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ")
  message(FATAL_ERROR "${ZORVAMX_CHANGELOG}: no date in '${ZORVAMX_CHANGELOG_TRAILER}'")
endif()
set(ZORVAMX_RELEASE_DATE "${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3}")
set(ZORVAMX_RELEASE_YEAR "${CMAKE_MATCH_3}")
