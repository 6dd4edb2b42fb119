# Run by CPack on the staged files, after they were stripped: removes the
# compiler's ident section from the programs and the live preview's module
# too, as Debian's own packages do.
file(GLOB programs
  "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/bin/*"
  "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/lib/*/tarnwell/*.so")
foreach(program IN LISTS programs)
  execute_process(
    COMMAND objcopy --remove-section=.comment --remove-section=.note ${program}
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
