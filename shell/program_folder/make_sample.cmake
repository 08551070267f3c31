# Makes Samples/sample.mdb with the engine's tool: a new, empty database,
# then the statements of sample.sql. Built under a temporary name, so a
# failed run never leaves a half-made sample behind.
#   cmake -DTOOL=... -DSCRIPT=... -DOUTPUT=... -P make_sample.cmake
set(building "${OUTPUT}.new")
file(REMOVE "${building}" "${building}.creating" "${building}-journal")
get_filename_component(folder "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
execute_process(COMMAND "${TOOL}" create "${building}" RESULT_VARIABLE created)
if(NOT created EQUAL 0)
  message(FATAL_ERROR "ferrolink-access create failed")
endif()
execute_process(COMMAND "${TOOL}" sql "${building}" - INPUT_FILE "${SCRIPT}" OUTPUT_QUIET RESULT_VARIABLE filled)
if(NOT filled EQUAL 0)
  file(REMOVE "${building}")
  message(FATAL_ERROR "the sample script failed")
endif()
file(RENAME "${building}" "${OUTPUT}")
