# The object of a group built with its extension's flags may define, for other
# translation units, its rows' kernels and its group's function and nothing
# else: every other function it compiles (with those flags) must have internal
# linkage, so that the linker can never choose it for code outside the group's
# rows. The kernels are the group's rows, as its list declares them (one
# ROW(Type, mnemonic) line each, in kernels/<extension>/<extension>_rows.h), or,
# for a unit of wider forms, the lines of kernels/form_table.h that name the
# extension (X(Row, register, extension, instruction, result), whose kernel is
# bench_<instruction>_<register>).
# A unit of compiled forms (kernels/compiled/) defines compiled_<unit>_group()
# and bench_<mnemonic>_compiled_<bits> for the rows of the groups it is given.
#   cmake -DNM=<nm> -DOBJECTS=<object files> -DEXTENSION=<name> -DKERNELS=<kernels/> -P extension_linkage.cmake
#   cmake -DNM=<nm> -DOBJECTS=<object files> -DCOMPILED_UNIT=<unit> -DBITS=<bits> -DROW_GROUPS=<sse;sse2>
#         -DKERNELS=<kernels/> -P extension_linkage.cmake
# With -DUNOPTIMISED=1 (a build whose kernels are not optimised) it says it is skipped.
cmake_minimum_required(VERSION 3.20)
if(UNOPTIMISED)
  message("skipped: in an unoptimised build the ${EXTENSION} unit compiles the skeleton's helpers out of line, "
          "as functions for every unit; the guarantee is the optimised build's, whose kernels inline them")
  return()
endif()
set(kernels "")
set(rows_list "${KERNELS}/${EXTENSION}/${EXTENSION}_rows.h")
if(COMPILED_UNIT)
  set(group "compiled_${COMPILED_UNIT}_group")
  foreach(row_group IN LISTS ROW_GROUPS)
    file(READ "${KERNELS}/${row_group}/${row_group}_rows.h" source)
    string(REGEX MATCHALL "ROW\\([A-Za-z0-9]+, [a-z0-9_]+\\)" rows "${source}")
    foreach(row IN LISTS rows)
      string(REGEX REPLACE "^ROW\\([A-Za-z0-9]+, ([a-z0-9_]+)\\)$" "simdspeed::bench_\\1_compiled_${BITS}" kernel
             "${row}")
      list(APPEND kernels "${kernel}")
    endforeach()
  endforeach()
elseif(EXISTS "${rows_list}")
  set(group "${EXTENSION}_group")
  file(READ "${rows_list}" source)
  string(REGEX MATCHALL "ROW\\([A-Za-z0-9]+, [a-z0-9_]+\\)" rows "${source}")
  foreach(row IN LISTS rows)
    string(REGEX REPLACE "^ROW\\([A-Za-z0-9]+, ([a-z0-9_]+)\\)$" "simdspeed::bench_\\1" kernel "${row}")
    list(APPEND kernels "${kernel}")
  endforeach()
else()
  set(group "${EXTENSION}_forms")
  file(READ "${KERNELS}/form_table.h" source)
  string(REGEX MATCHALL "X\\([A-Za-z0-9]+, [a-z]+, ${EXTENSION}, [a-z0-9]+," rows "${source}")
  foreach(row IN LISTS rows)
    string(REGEX REPLACE "^X\\([A-Za-z0-9]+, ([a-z]+), ${EXTENSION}, ([a-z0-9]+),$" "simdspeed::bench_\\2_\\1" kernel
           "${row}")
    list(APPEND kernels "${kernel}")
  endforeach()
endif()
list(LENGTH kernels row_count)
# An extension that no form needs alone (AVX-512VL, which the compiled forms
# use beside F, BW and DQ) has a unit of wider forms with its group alone.
if(row_count EQUAL 0 AND (COMPILED_UNIT OR EXISTS "${rows_list}"))
  message(FATAL_ERROR "no rows or forms of ${EXTENSION} declared in ${KERNELS}")
endif()

execute_process(COMMAND "${NM}" --defined-only --extern-only -C ${OBJECTS}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} could not read ${OBJECTS}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(found "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]+ [A-Za-z] (.*)$")
    set(symbol "${CMAKE_MATCH_1}")
    string(REGEX REPLACE "\\(.*$" "" name "${symbol}")
    if(name IN_LIST kernels)
      list(APPEND found "${name}")
    elseif(NOT symbol STREQUAL "simdspeed::${group}()")
      message(SEND_ERROR "compiled with the group's flags and visible to other translation units: ${symbol}")
    endif()
  endif()
endforeach()
list(SORT kernels)
list(SORT found)
if(NOT found STREQUAL kernels)
  message(SEND_ERROR "expected the group's kernels (${kernels}) among the object's symbols, found ${found}:\n${symbols}")
endif()
