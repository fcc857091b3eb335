// simdspeed: how much faster packed SSE, SSE2 and SSE3 instructions process a
// large array than scalar code doing comparable work, on this processor.

#include <cstdio>
#include <iostream>

#include "driver/report_sequence.h"

namespace {

int run_program() {
    simdspeed::run_report(simdspeed::detect_report_features(), std::wcout);
    // Every line was flushed as it ended; a report that could not be written
    // must not end as a success.
    std::wcout.flush();
    const bool written = !std::wcout.fail() && std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (!written) {
        std::fputs("simdspeed: the report could not be written to standard output\n", stderr);
        return 1;
    }
    return 0;
}

}  // namespace

#ifdef _WIN32
int wmain(int, wchar_t**) { return run_program(); }
#else
int main() { return run_program(); }
#endif
