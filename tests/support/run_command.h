#pragma once

// Runs a shell command and keeps what it wrote to its standard output and how
// it ended, for the tests that run the built programs.

#include <cstdio>
#include <string>

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace simdspeed::test {

struct CommandResult {
    std::string output;
    int exit_status = -1;  // -1: did not exit normally, or could not be run
};

inline int exit_status_of(int status) {
#ifdef _WIN32
    return status;
#else
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

inline CommandResult run_command(const std::string& command) {
    CommandResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0;) {
        result.output.append(chunk, n);
    }
    result.exit_status = exit_status_of(pclose(pipe));
    return result;
}

// A word for the shell, as it is.
inline std::string shell_quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

}  // namespace simdspeed::test
