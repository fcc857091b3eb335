/*
 * Puts a recording layer between the benchmark library and its reporters, so that results are kept
 * as they are written and the stream's state is known at the end. Runs pass from the outer
 * reporter made by with_best into Checked, which stores them in StreamState and then hands them to
 * the base reporter. write_so_far replays the stored state through a fresh reporter of the same
 * format.
 */
#include "stats/output/checked_output.h"

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <type_traits>

#include "stats/measuring/best_aggregate.h"
#include "stats/output/csv_reporter.h"

#ifndef _WIN32
#include <fcntl.h>
#endif

namespace simdspeed {

namespace {

// A reporter of the library's that flushes its stream after the last result,
// keeps what the stream said and what it was given, and, for CSV, writes the
// context to the error stream rather than into the file.
template <class Base>
class Checked : public Base {
public:
    template <class... Options>
    explicit Checked(CheckedFileReporter::StreamState& state, bool context_aside, Options... options)
        : Base(options...), state_(state), context_aside_(context_aside) {}

    bool ReportContext(const benchmark::BenchmarkReporter::Context& context) override {
        state_.context = &context;
        if (!context_aside_) {
            return Base::ReportContext(context);
        }
        // The base writes its context to the error stream, so that stream is swapped for std::cerr
        // during this one call and put back afterwards.
        std::ostream& file = this->GetErrorStream();
        this->SetErrorStream(&std::cerr);
        const bool reported = Base::ReportContext(context);
        this->SetErrorStream(&file);
        return reported;
    }

    void ReportRuns(const std::vector<benchmark::BenchmarkReporter::Run>& runs) override {
        state_.runs.insert(state_.runs.end(), runs.begin(), runs.end());
        Base::ReportRuns(runs);
    }

    void Finalize() override {
        std::ostream& out = this->GetOutputStream();
        if constexpr (std::is_same_v<Base, benchmark::JSONReporter>) {
            // With a trailer the base's Finalize is not called, since it would close the outer
            // object and leave no place for more members.
            if (state_.trailer) {
                // The library's own end of the file, with our members after its list.
                out << "\n  ],\n  " << state_.trailer() << "\n}\n";
            } else {
                Base::Finalize();
            }
        } else {
            Base::Finalize();
        }
        // A buffered stream may fail only when its buffer is flushed, so the failure is read after
        // the flush.
        out.flush();
        state_.finalized = true;
        state_.failed = out.fail();
    }

private:
    CheckedFileReporter::StreamState& state_;
    bool context_aside_;
};

std::unique_ptr<benchmark::BenchmarkReporter> reporter_for(const std::string& format,
                                                           CheckedFileReporter::StreamState& state) {
    if (format == "json") {
        return std::make_unique<Checked<benchmark::JSONReporter>>(state, false);
    }
    if (format == "console") {
        return std::make_unique<Checked<benchmark::ConsoleReporter>>(state, false, benchmark::ConsoleReporter::OO_None);
    }
    if (format == "csv") {
        return std::make_unique<Checked<CsvReporter>>(state, true);
    }
    return nullptr;
}

}  // namespace

// The reporter keeps a reference to state_, which must therefore stay declared before reporter_.
// An unknown format that is not empty leaves shown_ null.
CheckedFileReporter::CheckedFileReporter(const std::string& format, bool aggregates_only)
    : format_(format), reporter_(reporter_for(format, state_)) {
    // The library's display lives as long as the library (it keeps it).
    benchmark::BenchmarkReporter* const shown =
        reporter_ != nullptr ? reporter_.get() : format.empty() ? benchmark::CreateDefaultDisplayReporter() : nullptr;
    if (shown != nullptr) {
        shown_ = with_best(*shown, aggregates_only);
    }
}

bool CheckedFileReporter::write_so_far(std::ostream& out) const {
    // A separate state keeps the replay from adding the runs to state_ a second time or marking
    // the real file finished.
    StreamState ignored;
    ignored.trailer = state_.trailer;
    const std::unique_ptr<benchmark::BenchmarkReporter> again = reporter_for(format_, ignored);
    // The empty format has no recording reporter, so the library's own display cannot be replayed;
    // nor can a run whose context has not yet been reported.
    if (again == nullptr || state_.context == nullptr) {
        return false;
    }
    again->SetOutputStream(&out);
    again->SetErrorStream(&out);
    again->ReportContext(*state_.context);
    if (!state_.runs.empty()) {
        again->ReportRuns(state_.runs);
    }
    again->Finalize();
    return ignored.finalized && !ignored.failed;
}

bool standard_output_written() {
    std::cout.flush();
    // The C++ stream and the C stream beneath it each keep their own error state, so both are
    // checked.
    return !std::cout.fail() && std::fflush(stdout) == 0 && !std::ferror(stdout);
}

bool standard_output_open() {
#ifdef _WIN32
    return true;
#else
    // Only EBADF means a closed descriptor; after another error it still counts as open.
    return fcntl(1, F_GETFD) != -1 || errno != EBADF;
#endif
}

}  // namespace simdspeed
