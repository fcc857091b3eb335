#pragma once

// Shell commands run all at once, for a test whose runs of the built programs
// do not depend on one another: each one's result, in the commands' order.

#include <future>
#include <string>
#include <vector>

#include "tests/support/run_command.h"

namespace simdspeed::test {

inline std::vector<CommandResult> run_commands_at_once(const std::vector<std::string>& commands) {
    std::vector<std::future<CommandResult>> running;
    for (const std::string& command : commands) {
        running.push_back(std::async(std::launch::async, run_command, command));
    }
    std::vector<CommandResult> results;
    for (std::future<CommandResult>& run : running) {
        results.push_back(run.get());
    }
    return results;
}

}  // namespace simdspeed::test
