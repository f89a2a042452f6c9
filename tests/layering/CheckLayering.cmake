# Includes run one way: a folder includes headers of the folders below it
# only. The order, floor first:
#   runtime  data  conversion  core  construction  indexing  object  output  module
# runtime/ includes nothing of the others; data/ (the runtime client) and the
# runtime know nothing of the interpreter.
# Run as: cmake -DSOURCE_DIR=<project> -P CheckLayering.cmake
set(layers runtime data conversion core construction indexing object output module)
set(failures "")
foreach(layer IN LISTS layers)
  list(FIND layers ${layer} rank)
  file(GLOB_RECURSE sources "${SOURCE_DIR}/${layer}/*.cpp" "${SOURCE_DIR}/${layer}/*.hpp" "${SOURCE_DIR}/${layer}/*.h")
  foreach(source IN LISTS sources)
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    file(RELATIVE_PATH shown ${SOURCE_DIR} ${source})
    foreach(line IN LISTS includes)
      if(line MATCHES "#[ \t]*include[ \t]*\"([a-z_]+)/")
        set(target ${CMAKE_MATCH_1})
        list(FIND layers ${target} targetRank)
        if(targetRank GREATER rank)
          list(APPEND failures "${shown} includes ${target}/ (above ${layer}/): ${line}")
        endif()
      endif()
      if((layer STREQUAL "runtime" OR layer STREQUAL "data") AND line MATCHES "Python\\.h")
        list(APPEND failures "${shown} includes the interpreter: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "includes against the layering:\n${text}")
endif()
