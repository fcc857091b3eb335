cmake_minimum_required(VERSION 3.20)
# cmake -DOBJDUMP=PATH "-DOPTIONS=-d;-C;-w" -DPROGRAM=PATH -DOUTPUT=PATH -P write_disassembly.cmake
#
# Writes the program's disassembly as the audit reads it (objdump with the
# machine-code reader's OPTIONS, machine_code/CMakeLists.txt) to
# OUTPUT, whole or not at all: a failed objdump fails the build and leaves no
# listing behind, and a listing half written is never taken for one.
execute_process(COMMAND "${OBJDUMP}" ${OPTIONS} "${PROGRAM}"
                OUTPUT_FILE "${OUTPUT}.part"
                RESULT_VARIABLE status
                ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  file(REMOVE "${OUTPUT}.part" "${OUTPUT}")
  message(FATAL_ERROR "objdump could not read ${PROGRAM} (${status}): ${errors}")
endif()
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
