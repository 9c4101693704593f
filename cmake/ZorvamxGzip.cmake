# zorvamx_gzip(INPUT OUTPUT COMMENT): a rule that writes OUTPUT, INPUT
# compressed as man and Debian's policy expect it (-9, no name or time
# stamp inside). The redirection is the inner shell's, so that both paths
# reach it quoted whatever they hold.
function(zorvamx_gzip input output comment)
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "gzip -9nc \"$1\" > \"$2\"" sh ${input} ${output}
    DEPENDS ${input}
    COMMENT "${comment}"
    VERBATIM)
endfunction()
