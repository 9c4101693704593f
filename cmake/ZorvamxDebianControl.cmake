# Run by cpack (CPACK_POST_BUILD_SCRIPTS) on the Debian packages it made, for
# what cpack cannot write itself:
#  - the packages named in CPACK_ZORVAMX_MULTIARCH_SAME get the field
#    "Multi-Arch: same" (their files are the same on every architecture or
#    lie in the architecture's own folder);
#  - the postinst and postrm that cpack writes to run ldconfig go: the
#    package's triggers file has dpkg run it once for all packages.

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name "${package}" NAME)
  string(REGEX REPLACE "_.*" "" name "${name}")
  set(tree "${package}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb --raw-extract "${package}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)

  file(READ "${tree}/DEBIAN/control" control)
  if(name IN_LIST CPACK_ZORVAMX_MULTIARCH_SAME AND NOT control MATCHES "(^|\n)Multi-Arch:")
    string(REGEX REPLACE "(^|\n)(Architecture: [^\n]*\n)" "\\1\\2Multi-Arch: same\n"
           control "${control}")
    file(WRITE "${tree}/DEBIAN/control" "${control}")
  endif()
  if(EXISTS "${tree}/DEBIAN/triggers")
    foreach(script IN ITEMS postinst postrm)
      if(EXISTS "${tree}/DEBIAN/${script}")
        file(STRINGS "${tree}/DEBIAN/${script}" commands REGEX "^[ \t]*[a-z]")
        string(REGEX REPLACE "[ \t\\]+" "" commands "${commands}")
        if(commands MATCHES "^set-e;if\\[\"\\$1\"=\"[a-z]+\"\\];then;ldconfig;fi$")
          file(REMOVE "${tree}/DEBIAN/${script}")
        endif()
      endif()
    endforeach()
  endif()

  execute_process(COMMAND dpkg-deb --root-owner-group --build "${tree}" "${package}"
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
