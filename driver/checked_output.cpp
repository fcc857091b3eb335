#include "driver/checked_output.h"

#include <cerrno>
#include <cstdio>
#include <iostream>

#ifndef _WIN32
#include <fcntl.h>
#endif

namespace simdspeed {

namespace {

// A reporter of the library's that flushes its stream after the last result and
// keeps what the stream said.
template <class Base>
class Checked : public Base {
public:
    template <class... Options>
    explicit Checked(CheckedFileReporter::StreamState& state, Options... options)
        : Base(options...), state_(state) {}

    void Finalize() override {
        Base::Finalize();
        std::ostream& out = this->GetOutputStream();
        out.flush();
        state_.finalized = true;
        state_.failed = out.fail();
    }

private:
    CheckedFileReporter::StreamState& state_;
};

// The value of the last --flag=value on the command line, or the default.
std::string flag_value(const std::vector<std::string>& arguments, const std::string& flag, std::string value) {
    const std::string prefix = flag + "=";
    for (const std::string& argument : arguments) {
        if (argument.rfind(prefix, 0) == 0) {
            value = argument.substr(prefix.size());
        }
    }
    return value;
}

}  // namespace

OutputFile output_file_of(const std::vector<std::string>& arguments) {
    return {flag_value(arguments, "--benchmark_out", ""), flag_value(arguments, "--benchmark_out_format", "json")};
}

std::string display_format_of(const std::vector<std::string>& arguments) {
    return flag_value(arguments, "--benchmark_format", "console");
}

CheckedFileReporter::CheckedFileReporter(const std::string& format) {
    if (format == "json") {
        reporter_ = std::make_unique<Checked<benchmark::JSONReporter>>(state_);
    } else if (format == "console") {
        reporter_ = std::make_unique<Checked<benchmark::ConsoleReporter>>(state_, benchmark::ConsoleReporter::OO_None);
    } else if (format == "csv") {
        // The library still writes csv when asked, deprecated as its reporter is.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
        reporter_ = std::make_unique<Checked<benchmark::CSVReporter>>(state_);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    }
}

bool standard_output_written() {
    std::cout.flush();
    return !std::cout.fail() && std::fflush(stdout) == 0 && !std::ferror(stdout);
}

bool standard_output_open() {
#ifdef _WIN32
    return true;
#else
    return fcntl(1, F_GETFD) != -1 || errno != EBADF;
#endif
}

}  // namespace simdspeed
