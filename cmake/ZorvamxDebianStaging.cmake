# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) on the staged files of the Debian
# packages, before it packs them, to finish them as Debian's policy asks:
#  - the binaries keep no .comment section (the compilers' names and
#    versions);
#  - the Markdown documents in /usr/share/doc are compressed, and a link of
#    theirs leads only to a file that their package ships: to a document,
#    by its compressed name; a link to anything else (the sources, a
#    document not shipped) becomes its plain text.
include(${CMAKE_CURRENT_LIST_DIR}/ZorvamxDocumentLinks.cmake)

file(GLOB components LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(component IN LISTS components)
  if(NOT IS_DIRECTORY "${component}/usr")
    continue()
  endif()

  file(GLOB_RECURSE binaries "${component}/usr/bin/*" "${component}/usr/lib/*.so.*")
  foreach(binary IN LISTS binaries)
    if(IS_SYMLINK "${binary}")
      continue()
    endif()
    file(READ "${binary}" magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46")
      execute_process(COMMAND "${CPACK_ZORVAMX_OBJCOPY}" --remove-section=.comment "${binary}"
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()
  endforeach()

  file(GLOB_RECURSE documents "${component}/usr/share/doc/*.md")
  foreach(document IN LISTS documents)
    zorvamx_keep_shipped_links("${document}" COMPRESSED)
  endforeach()
  foreach(document IN LISTS documents)
    execute_process(COMMAND gzip -9nf "${document}" COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
endforeach()
