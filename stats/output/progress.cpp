/*
 * Keeps one terminal line up to date with the running benchmark and the time left. A begin()
 * records the current benchmark and redraws the line; the end() after it credits the repetition to
 * that benchmark and wipes the line, so the two must alternate. The counting goes on when nothing
 * is shown.
 */
#include "stats/output/progress.h"

#include <cmath>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace simdspeed {

bool is_terminal(std::FILE* stream) {
#ifdef _WIN32
    return _isatty(_fileno(stream)) != 0;
#else
    return isatty(fileno(stream)) != 0;
#endif
}

ProgressLine::ProgressLine(std::FILE* out, bool shown, std::size_t benchmarks, int repetitions)
    : out_(out), shown_(shown), benchmarks_(benchmarks), repetitions_(repetitions > 0 ? repetitions : 1) {}

std::string ProgressLine::time_left(double elapsed_seconds, std::size_t done, std::size_t total) {
    if (done == 0 || done >= total) {
        return "";
    }
    // Mean time per repetition times those left: 30 s for 3 of 11 gives 10 * 8 = 80, written as 1
    // min 20 s. The check above keeps out a division by zero and an unsigned wrap.
    const long seconds = std::lround(elapsed_seconds / static_cast<double>(done) * static_cast<double>(total - done));
    const std::string rest = std::to_string(seconds % 60) + " s";
    return "about " + (seconds >= 60 ? std::to_string(seconds / 60) + " min " + rest : rest) + " left";
}

void ProgressLine::begin(const std::string& benchmark) {
    current_ = benchmark;
    // The lookup enters a new name with 0, so made_.size() below already counts this benchmark.
    const std::size_t made = made_[benchmark];
    if (!shown_) {
        return;
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const std::string left = time_left(elapsed, done_repetitions_, benchmarks_ * repetitions_);
    std::fprintf(out_, "\r[%zu/%zu] %s, repetition %zu of %zu%s%s\033[K", made_.size(), benchmarks_,
                 benchmark.c_str(), made + 1, repetitions_, left.empty() ? "" : ", ", left.c_str());
    std::fflush(out_);
    on_screen_ = true;
}

void ProgressLine::end() {
    ++done_repetitions_;
    if (++made_[current_] == repetitions_) {
        ++done_benchmarks_;
    }
    clear();
}

void ProgressLine::clear() {
    if (on_screen_) {
        std::fputs("\r\033[K", out_);
        std::fflush(out_);
        on_screen_ = false;
    }
}

}  // namespace simdspeed
