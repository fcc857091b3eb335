#pragma once

// A file that is written whole or not at all: the new contents go to a
// temporary file beside the target, which is renamed over it only once they
// are complete, so that an interrupted or failed run leaves an earlier file as
// it was. The file keeps a target's permission bits (a read-only target is
// replaced, and stays read-only). A target that exists and is not a regular
// file (a device, a pipe) is written directly: there is nothing to keep, and
// nothing may be renamed over it.

#include <string>

namespace simdspeed {

class ReplacedFile {
public:
    ReplacedFile() = default;
    ReplacedFile(const ReplacedFile&) = delete;
    ReplacedFile& operator=(const ReplacedFile&) = delete;
    ~ReplacedFile() { discard(); }

    // Makes the place to write for `target`; false, with the reason, where it
    // cannot be made: no such directory, a directory that takes no new file
    // (as the system says why: "Permission denied", "Read-only file system";
    // then an existing target cannot be replaced), a target that is a
    // directory, or one that is not a regular file and cannot be opened.
    bool open(const std::string& target, std::string& reason);
    // Where the contents are to be written.
    const std::string& path() const { return path_; }
    // Whether the target was there when the place was made: what a run that
    // ends without it leaves as it was.
    bool existed() const { return existed_; }
    // Puts the written contents in the target's place; false, with the reason,
    // where it cannot (and then nothing is left beside the target).
    bool commit(std::string& reason);
    // Removes the temporary file, if there is one.
    void discard();

private:
    std::string target_;
    std::string path_;
    bool temporary_ = false;
    bool existed_ = false;
    unsigned mode_ = 0;  // the permission bits the file takes on commit
};

// What an errno value means for a file that was to be written.
std::string reason_of(int error);

}  // namespace simdspeed
