# add_program(<target> <file name in build/bin>): a delivered program.
function(add_program target output_name)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${output_name}
    RUNTIME_OUTPUT_DIRECTORY ${PROGRAM_DIR})
endfunction()
