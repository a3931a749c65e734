# Writes the Markdown documentation of the program's actions:
#   cmake -DPROGRAM=<framelift> -DOUTPUT=<file> -P actions-doc.cmake
if(NOT PROGRAM OR NOT OUTPUT)
  message(FATAL_ERROR "usage: cmake -DPROGRAM=<framelift> -DOUTPUT=<file> -P actions-doc.cmake")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${PROGRAM} --help --markdown
  OUTPUT_FILE ${OUTPUT}.tmp
  RESULT_VARIABLE result
  TIMEOUT 60)
if(NOT result EQUAL 0)
  file(REMOVE ${OUTPUT}.tmp)
  message(FATAL_ERROR "${PROGRAM} --help --markdown failed: ${result}")
endif()
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
