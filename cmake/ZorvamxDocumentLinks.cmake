# zorvamx_keep_shipped_links(DOCUMENT [COMPRESSED]): in a staged Markdown
# DOCUMENT, each relative link leads to a file that is shipped beside it;
# one to anything else (the sources, a document not shipped) becomes its
# plain text. With COMPRESSED, the shipped documents are about to be
# compressed, and a link to one names its compressed file.
function(zorvamx_keep_shipped_links document)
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
    if(NOT EXISTS "${resolved}" OR (IS_DIRECTORY "${resolved}" AND ARGN STREQUAL "COMPRESSED"))
      string(REPLACE "${link}" "${label}" text "${text}")
    elseif(ARGN STREQUAL "COMPRESSED" AND target_file MATCHES "\\.md$")
      string(REPLACE "${link}" "[${label}](${target_file}.gz)" text "${text}")
    endif()
  endforeach()
  file(WRITE "${document}" "${text}")
endfunction()
