# Run by the shared_data_present test: the Access files made by Microsoft
# Access must be in FOLDER; say where they are expected when they are not.
file(GLOB_RECURSE found LIST_DIRECTORIES false "${FOLDER}/*.mdb" "${FOLDER}/*.accdb")
if(NOT found)
  message(FATAL_ERROR "No Access test files (.mdb/.accdb) in ${FOLDER}. They are expected there "
                      "(../shared/data/access beside the source tree), or configure with "
                      "-DFERROLINK_SHARED_DATA=<folder>. The suites that read them are not run.")
endif()
list(LENGTH found count)
message(STATUS "${count} Access test files in ${FOLDER}")
