#include "stats/output/replaced_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif
#endif

namespace simdspeed {

std::string reason_of(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return "no such directory";
    case EACCES:
    case EPERM:
        return "permission denied";
    case ENOSPC:
        return "no space left on the device";
    case EROFS:
        return "a read-only file system";
    case EISDIR:
        return "is a directory";
    default:
        return std::strerror(error);
    }
}

#ifdef _WIN32

bool ReplacedFile::open(const std::string& target, std::string& reason) {
    target_ = target;
    path_ = target + ".tmp" + std::to_string(GetCurrentProcessId());
    existed_ = GetFileAttributesA(target.c_str()) != INVALID_FILE_ATTRIBUTES;
    std::FILE* file = std::fopen(path_.c_str(), "wb");
    if (file == nullptr) {
        reason = reason_of(errno);
        path_.clear();
        return false;
    }
    std::fclose(file);
    temporary_ = true;
    return true;
}

bool ReplacedFile::commit(std::string& reason) {
    if (!temporary_) {
        return true;
    }
    if (MoveFileExA(path_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING) == 0) {
        reason = "it could not take the place of the earlier file";
        discard();
        return false;
    }
    temporary_ = false;
    return true;
}

#else

namespace {

// Why a directory that is there refuses a new file, beside the system's word
// for it: a file system of the kernel's own (proc, sysfs), which makes no file
// on request, answers "No such file or directory" of a directory that exists.
std::string refusal(const std::string& directory, int error) {
    const std::string system = std::strerror(error);
#ifdef __linux__
    static const struct {
        unsigned long magic;
        const char* name;
    } kernel_file_systems[] = {{0x9fa0, "proc"},       {0x62656572, "sysfs"},   {0x27e0eb, "cgroup"},
                               {0x63677270, "cgroup2"}, {0x64626720, "debugfs"}, {0x74726163, "tracefs"},
                               {0x73636673, "securityfs"}};
    struct statfs place {};
    if (statfs(directory.c_str(), &place) == 0) {
        for (const auto& file_system : kernel_file_systems) {
            if (static_cast<unsigned long>(place.f_type) == file_system.magic) {
                return std::string("a ") + file_system.name + " file system, which makes no file on request: " +
                       system;
            }
        }
    }
#endif
    return system;
}

}  // namespace

bool ReplacedFile::open(const std::string& target, std::string& reason) {
    target_ = target;
    struct stat existing {};
    const bool exists = stat(target.c_str(), &existing) == 0;
    existed_ = exists;
    if (exists && S_ISDIR(existing.st_mode)) {
        reason = reason_of(EISDIR);
        return false;
    }
    if (exists && !S_ISREG(existing.st_mode)) {
        const int descriptor = ::open(target.c_str(), O_WRONLY);
        if (descriptor < 0) {
            reason = "it is not a regular file, and cannot be opened for writing (" +
                     std::string(std::strerror(errno)) + ")";
            return false;
        }
        ::close(descriptor);
        path_ = target;  // a device or a pipe: written in place
        return true;
    }
    const std::size_t slash = target.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string pattern = directory + "." + name + ".XXXXXX";
    const int descriptor = mkstemp(&pattern[0]);
    if (descriptor < 0) {
        const int error = errno;
        struct stat place {};
        if (stat(directory.empty() ? "." : directory.c_str(), &place) != 0) {
            reason = reason_of(errno);
        } else {
            // The directory is there, and refuses a new file: a file of it
            // cannot be replaced, whether or not it could be written.
            const std::string shown = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
            reason = std::string(exists ? "it cannot be replaced, as its" : "its") + " directory " + shown +
                     " takes no new file (" + refusal(directory.empty() ? "." : directory, error) + ")";
        }
        return false;
    }
    // The target's permissions, which the file takes once it is written (it is
    // written by name, and a read-only target's bits would refuse that), or
    // those a new file gets, not mkstemp's owner-only ones.
    const mode_t mask = umask(0);
    umask(mask);
    mode_ = exists ? existing.st_mode & 0777 : 0666 & ~mask;
    fchmod(descriptor, 0666 & ~mask);
    ::close(descriptor);
    path_ = pattern;
    temporary_ = true;
    return true;
}

bool ReplacedFile::commit(std::string& reason) {
    if (!temporary_) {
        return true;
    }
    if (chmod(path_.c_str(), mode_) != 0 || std::rename(path_.c_str(), target_.c_str()) != 0) {
        reason = reason_of(errno);
        discard();
        return false;
    }
    temporary_ = false;
    return true;
}

#endif

void ReplacedFile::discard() {
    if (temporary_) {
        std::remove(path_.c_str());
        temporary_ = false;
    }
}

}  // namespace simdspeed
