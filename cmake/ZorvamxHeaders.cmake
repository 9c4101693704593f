# zorvamx_export_headers(<target> <scope> <header>...)
#
# Gives <target> an include folder of its own holding only <header>s (paths
# relative to this directory's sources, included by those same paths), as
# links to the sources. A library exports its seam this way and nothing else
# of its folder: a target that links it reaches exactly those headers.
function(zorvamx_export_headers target scope)
  set(root ${CMAKE_CURRENT_BINARY_DIR}/include_roots/${target})
  # A header dropped from the list must not linger from an earlier run.
  file(REMOVE_RECURSE ${root})
  foreach(header IN LISTS ARGN)
    set(source ${CMAKE_CURRENT_SOURCE_DIR}/${header})
    if(NOT EXISTS ${source})
      message(FATAL_ERROR "zorvamx_export_headers(${target}): no ${source}")
    endif()
    get_filename_component(folder ${root}/${header} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(CREATE_LINK ${source} ${root}/${header} SYMBOLIC COPY_ON_ERROR)
  endforeach()
  target_include_directories(${target} ${scope} $<BUILD_INTERFACE:${root}>)
endfunction()
