/*
 * Takes write permission away from a folder and proves it by trying to create a file there. Files
 * named by the caller are first opened to everyone, and the root folder stays traversable. A root
 * process then drops to an unprivileged group and user, because root would pass the permission
 * check.
 */
#include "support/ReadOnlyFolder.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {
constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;
}  // namespace

bool enterReadOnlyFolder(const std::filesystem::path& root, const std::filesystem::path& folder,
                         std::initializer_list<const char*> writableFiles) {
    for (const char* name : writableFiles)
        if (::chmod((folder / name).c_str(), 0666) != 0) return false;
    if (::chmod(root.c_str(), 0755) != 0 || ::chmod(folder.c_str(), 0555) != 0) return false;
    if (::geteuid() == 0) {
        // Supplementary groups are dropped, then the group, then the user, because a process that
        // has already given up its root user may no longer change its group.
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNoGroup) != 0 || ::setuid(kNobody) != 0) return false;
        // Giving up root makes the process undumpable, which would keep the
        // sanitizers' exit-time leak scan from attaching to its threads.
        ::prctl(PR_SET_DUMPABLE, 1);
    }
    const std::filesystem::path probe = folder / "write-probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    // Creating the probe file means writes still succeed, so the probe is removed and the call
    // fails. Only EACCES counts as proof.
    if (fd >= 0) {
        ::close(fd);
        ::unlink(probe.c_str());
        return false;
    }
    return errno == EACCES;
}

void leaveReadOnlyFolder(const std::filesystem::path& folder) { ::chmod(folder.c_str(), 0755); }
