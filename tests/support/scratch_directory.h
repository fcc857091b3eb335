#pragma once

// A directory of a test's own for the files it writes: made afresh under the
// system's temporary directory with a name no other run has (two runs of the
// suite at once, or a file left by an earlier one, never meet), and removed
// with everything in it when the test is done.

#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace simdspeed::test {

class ScratchDirectory {
public:
    // `name` begins the directory's name, for whoever finds one left behind.
    explicit ScratchDirectory(const std::string& name) {
        const std::filesystem::path base = std::filesystem::temp_directory_path();
#ifdef _WIN32
        std::random_device random;
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const std::filesystem::path candidate = base / (name + "." + std::to_string(random()));
            if (std::filesystem::create_directory(candidate)) {
                path_ = candidate.string();
            }
        }
#else
        std::string pattern = (base / (name + ".XXXXXX")).string();
        if (mkdtemp(&pattern[0]) != nullptr) {
            path_ = pattern;
        }
#endif
        if (path_.empty()) {
            throw std::runtime_error("no directory could be made for " + name + " under " + base.string());
        }
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    ~ScratchDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    // The directory, and a file in it.
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

}  // namespace simdspeed::test
