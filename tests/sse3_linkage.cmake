# The SSE3 group's object may define, for other translation units, its rows'
# kernels and its table and nothing else: every other function it compiles
# (with SSE3 enabled) must have internal linkage, so that the linker can never
# choose it for code outside the SSE3 rows. The kernels are the group's rows, as
# its list in SOURCE declares them (one ROW(Type, mnemonic, ...) line each).
#   cmake -DNM=<nm> -DOBJECTS=<object files> -DSOURCE=<group source> -P sse3_linkage.cmake
cmake_minimum_required(VERSION 3.20)
file(READ "${SOURCE}" source)
string(REGEX MATCHALL "ROW\\([A-Za-z0-9]+, [a-z0-9]+," rows "${source}")
set(kernels "")
foreach(row IN LISTS rows)
  string(REGEX REPLACE "^ROW\\([A-Za-z0-9]+, ([a-z0-9]+),$" "simdspeed::bench_\\1" kernel "${row}")
  list(APPEND kernels "${kernel}")
endforeach()
list(LENGTH kernels row_count)
if(row_count EQUAL 0)
  message(FATAL_ERROR "no rows declared in ${SOURCE}")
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
    elseif(NOT symbol MATCHES "^simdspeed::sse3_group\\(\\)$")
      message(SEND_ERROR "compiled with SSE3 and visible to other translation units: ${symbol}")
    endif()
  endif()
endforeach()
list(SORT kernels)
list(SORT found)
if(NOT found STREQUAL kernels)
  message(SEND_ERROR "expected the SSE3 rows' kernels (${kernels}) among the object's symbols, found ${found}:\n${symbols}")
endif()
