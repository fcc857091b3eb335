# The SSE3 group's object may define, for other translation units, its four
# kernels and its table and nothing else: every other function it compiles
# (with SSE3 enabled) must have internal linkage, so that the linker can never
# choose it for code outside the SSE3 rows.
#   cmake -DNM=<nm> -DOBJECTS=<object files> -P sse3_linkage.cmake
execute_process(COMMAND "${NM}" --defined-only --extern-only -C ${OBJECTS}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} could not read ${OBJECTS}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(kernels 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]+ [A-Za-z] (.*)$")
    set(symbol "${CMAKE_MATCH_1}")
    if(symbol MATCHES "^simdspeed::bench_h(add|sub)p[sd]\\(")
      math(EXPR kernels "${kernels} + 1")
    elseif(NOT symbol MATCHES "^simdspeed::sse3_group\\(\\)$")
      message(SEND_ERROR "compiled with SSE3 and visible to other translation units: ${symbol}")
    endif()
  endif()
endforeach()
if(NOT kernels EQUAL 4)
  message(SEND_ERROR "expected the four SSE3 kernels among the object's symbols, found ${kernels}:\n${symbols}")
endif()
