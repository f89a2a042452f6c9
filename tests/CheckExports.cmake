# Fails unless the shared object LIBRARY defines exactly the symbols EXPECTED
# in its dynamic symbol table. Run with -DLIBRARY=<path> -DNM=<nm>
# -DEXPECTED=<name,name...>.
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
string(REPLACE "," ";" expected "${EXPECTED}")
list(SORT expected)
if(NOT exported STREQUAL expected)
  list(LENGTH exported count)
  message(FATAL_ERROR "${LIBRARY}: exported symbols differ (${count} exported):\n"
                      "  got      ${exported}\n  expected ${expected}")
endif()
