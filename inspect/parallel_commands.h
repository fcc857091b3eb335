#pragma once

// Shell commands run at once, no more of them at a time than the cores this
// process may run on, each one's standard output kept.

#include <cstddef>
#include <string>
#include <vector>

namespace simdspeed::inspect {

// The cores this process may run on (its affinity mask): at least 1.
std::size_t usable_cores();

// What each command wrote to its standard output, in the commands' order.
std::vector<std::string> outputs_of(const std::vector<std::string>& commands);

}  // namespace simdspeed::inspect
