# The object of a group built with its extension's flags may define, for other
# translation units, its rows' kernels and its group's function and nothing
# else: every other function it compiles (with those flags) must have internal
# linkage, so that the linker can never choose it for code outside the group's
# rows. The kernels are the group's rows, as its list in SOURCE declares them
# (one ROW(Type, mnemonic) line each, or FORM(Type, name, note) for a form).
#   cmake -DNM=<nm> -DOBJECTS=<object files> -DSOURCE=<group source> -P extension_linkage.cmake
cmake_minimum_required(VERSION 3.20)
file(READ "${SOURCE}" source)
get_filename_component(group "${SOURCE}" NAME_WE)  # sse3_group
string(REGEX MATCHALL "(ROW|FORM)\\([A-Za-z0-9]+, [a-z0-9_]+[,)]" rows "${source}")
set(kernels "")
foreach(row IN LISTS rows)
  string(REGEX REPLACE "^(ROW|FORM)\\([A-Za-z0-9]+, ([a-z0-9_]+)[,)]$" "simdspeed::bench_\\2" kernel "${row}")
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
