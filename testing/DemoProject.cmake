# Packs the demonstration project in DEMO into ARCHIVE (its files at their
# paths below the archive's root; the engine's lock files are no part of a
# project) and writes the installation ini INI beside the program: the project
# selection starts in the demonstration project until the user picks a folder
# of their own (which goes into the user ini).
file(GLOB_RECURSE files RELATIVE "${DEMO}" "${DEMO}/*")
list(FILTER files EXCLUDE REGEX "\\.[Ll][Cc][Kk]$")
file(REMOVE "${ARCHIVE}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${ARCHIVE}" --format=zip ${files}
  WORKING_DIRECTORY "${DEMO}" RESULT_VARIABLE packed)
if(NOT packed EQUAL 0)
  message(FATAL_ERROR "The demonstration project could not be packed into ${ARCHIVE}")
endif()
file(WRITE "${INI}" "[Directories]\r\nDatabaseDir=${DEMO}\r\n")
