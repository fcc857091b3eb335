# The README's example commands of simdspeed-stats ask for enough repetitions
# for the split rule to judge them (stats/machine/modes.h's
# LEAST_JUDGED_REPETITIONS): fewer would always end with "too few to judge".
# cmake -DTREE=<source tree> -DPAGES=README.md;... -P examples_judged.cmake
file(READ ${TREE}/stats/machine/modes.h modes)
string(REGEX MATCH "LEAST_JUDGED_REPETITIONS = ([0-9]+)" found "${modes}")
if(NOT found)
  message(FATAL_ERROR "no LEAST_JUDGED_REPETITIONS in stats/machine/modes.h")
endif()
set(least ${CMAKE_MATCH_1})
foreach(page ${PAGES})
  file(STRINGS ${TREE}/${page} lines REGEX "simdspeed-stats.*--benchmark_repetitions=")
  foreach(line IN LISTS lines)
    string(REGEX MATCHALL "--benchmark_repetitions=[0-9]+" asked "${line}")
    foreach(flag IN LISTS asked)
      string(REGEX REPLACE ".*=" "" count "${flag}")
      if(count LESS least)
        message(FATAL_ERROR "${page}: ${count} repetitions, too few to judge (${least} at least): ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()
message(STATUS "every example of ${PAGES} asks for ${least} repetitions or more")
