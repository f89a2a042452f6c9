# Fails unless the library defines exactly get_function_ptr and the vxrt_
# test controls in its dynamic symbol table. Run with -DLIBRARY=<path> -DNM=<nm>.
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(exported "")
foreach(line ${lines})
  if(line MATCHES "^[0-9a-fA-F]+ [A-Za-z] (.+)$")
    list(APPEND exported ${CMAKE_MATCH_1})
  endif()
endforeach()
list(SORT exported)
set(expected get_function_ptr vxrt_array_data vxrt_call_count vxrt_fail_next vxrt_live_arrays
    vxrt_live_blocks vxrt_live_factories vxrt_live_iterators vxrt_live_references
    vxrt_live_storages vxrt_lookup_count vxrt_make_array vxrt_reset vxrt_set_entry_present)
list(SORT expected)
if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "exported symbols differ:\n  got      ${exported}\n  expected ${expected}")
endif()
