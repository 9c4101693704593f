# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) on the staged files of the SDK zip:
# the documents link only to what the zip holds (see
# ZorvamxDocumentLinks.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/ZorvamxDocumentLinks.cmake)
file(GLOB_RECURSE documents "${CPACK_TEMPORARY_DIRECTORY}/*.md")
foreach(document IN LISTS documents)
  zorvamx_keep_shipped_links("${document}")
endforeach()
