# embed_file_source(<out-var> INPUT f NAMESPACE ns NAME fn KIND text|bytes [HEADER h])
# Adds a build step that turns INPUT into a C++ source (see embed_file.cmake)
# and stores the generated file's path in <out-var>.
set(EMBED_FILE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_file.cmake)
function(embed_file_source out_var)
  cmake_parse_arguments(E "" "INPUT;NAMESPACE;NAME;KIND;HEADER" "" ${ARGN})
  set(output ${CMAKE_CURRENT_BINARY_DIR}/embedded_${E_NAME}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${E_INPUT} -DOUTPUT=${output} -DNAMESPACE=${E_NAMESPACE}
            -DNAME=${E_NAME} -DKIND=${E_KIND} -DHEADER=${E_HEADER} -P ${EMBED_FILE_SCRIPT}
    DEPENDS ${E_INPUT} ${EMBED_FILE_SCRIPT}
    COMMENT "Embedding ${E_INPUT}"
    VERBATIM)
  set(${out_var} ${output} PARENT_SCOPE)
endfunction()
