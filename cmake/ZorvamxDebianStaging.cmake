# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) on the staged files of the Debian
# packages, before it packs them, to finish them as Debian's policy asks:
#  - the binaries keep no .comment section (the compilers' names and
#    versions);
#  - the Markdown documents in /usr/share/doc are compressed, and a link of
#    theirs leads only to a file that their package ships: to a document,
#    by its compressed name; a link to anything else (the sources, a
#    document not shipped) becomes its plain text.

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
    get_filename_component(folder "${document}" DIRECTORY)
    file(READ "${document}" text)
    string(REGEX MATCHALL "\\[[^]\n]*\\]\\([^) \n]+\\)" links "${text}")
    list(REMOVE_DUPLICATES links)
    foreach(link IN LISTS links)
      string(REGEX REPLACE "^\\[([^]]*)\\]\\(([^)]+)\\)$" "\\1" label "${link}")
      string(REGEX REPLACE "^\\[([^]]*)\\]\\(([^)]+)\\)$" "\\2" target "${link}")
      if(target MATCHES "^[a-z][a-z0-9+.-]*:" OR target MATCHES "^#")
        continue()  # an address, or a heading of the same document
      endif()
      string(REGEX REPLACE "#.*" "" target_file "${target}")
      get_filename_component(resolved "${folder}/${target_file}" ABSOLUTE)
      if(NOT EXISTS "${resolved}" OR IS_DIRECTORY "${resolved}")
        string(REPLACE "${link}" "${label}" text "${text}")
      elseif(target_file MATCHES "\\.md$")
        string(REPLACE "${link}" "[${label}](${target_file}.gz)" text "${text}")
      endif()
    endforeach()
    file(WRITE "${document}" "${text}")
  endforeach()
  foreach(document IN LISTS documents)
    execute_process(COMMAND gzip -9nf "${document}" COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
endforeach()
