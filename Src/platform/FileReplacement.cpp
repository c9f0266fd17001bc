#include "platform/FileReplacement.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include "platform/Clock.h"
#include "platform/Notice.h"
#include "platform/Path.h"

namespace {
// How often a lock held elsewhere is tried again while it is waited on.
constexpr std::uint32_t kLockPollMilliseconds = 10;

// The temporary names this process's writers are at. A lock on the file
// keeps other processes out; threads of this one wait here for each other
// instead, as long as the writer before them takes (itself bounded).
std::mutex g_claimsLock;
std::condition_variable g_claimFreed;
std::set<std::filesystem::path> g_claims;

std::filesystem::path claim(const std::filesystem::path& temp) {
    std::error_code error;
    std::filesystem::path key = std::filesystem::absolute(temp, error);
    key = (error ? temp : key).lexically_normal();
    std::unique_lock<std::mutex> lock(g_claimsLock);
    g_claimFreed.wait(lock, [&] { return g_claims.count(key) == 0; });
    g_claims.insert(key);
    return key;
}

void unclaim(const std::filesystem::path& key) {
    {
        std::lock_guard<std::mutex> lock(g_claimsLock);
        g_claims.erase(key);
    }
    g_claimFreed.notify_all();
}

// Whether the name still stands for the open file: a writer that held the
// file's lock may have renamed or removed it since it was opened.
bool stillNamed(int fd, const std::filesystem::path& name) {
    struct stat held {}, named {};
    return ::fstat(fd, &held) == 0 && ::lstat(name.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

bool lockAtOnce(int fd) {
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    return locked == 0;
}

std::string systemWords(int error) { return error != 0 ? std::strerror(error) : "the write stopped short"; }
}  // namespace

FileReplacement::FileReplacement(const std::filesystem::path& target, std::string name)
    : target_(target), temp_(target), name_(std::move(name)), tempName_(name_ + ".tmp") {
    temp_ += ".tmp";
    make();
}

FileReplacement::FileReplacement(std::string_view windowsPath)
    : name_(windowsPath), tempName_(name_ + ".tmp") {
    std::optional<std::filesystem::path> path = Path::resolve(windowsPath);
    if (!path) {
        fail("it is not a name under the game folder");
        return;
    }
    target_ = *path;
    temp_ = *path;
    temp_ += ".tmp";
    make();
}

FileReplacement::~FileReplacement() {
    if (file_) removeTemporary();
}

std::string FileReplacement::whyTargetRefused(const std::filesystem::path& target, std::string_view name) {
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return "";
    const bool folder = S_ISDIR(st.st_mode);
    platformNotice(std::string(name) + (folder ? " はフォルダーのため書き込めません" : " は通常のファイルではないため開きません"));
    return File::whyRefused(folder ? EISDIR : ENXIO, true);
}

void FileReplacement::fail(std::string why) {
    if (failure_.empty()) failure_ = std::move(why);
}

FileReplacement::OldTemporary FileReplacement::clearOld() {
    struct stat old {};
    if (::lstat(temp_.c_str(), &old) != 0) {
        if (errno == ENOENT) return OldTemporary::Cleared;
        fail(File::whyRefused(errno, true));
        return OldTemporary::Refused;
    }
    if (S_ISLNK(old.st_mode)) {
        // Only the link goes; what it points to is never opened.
        if (::unlink(temp_.c_str()) != 0 && errno != ENOENT) {
            fail(std::strerror(errno));
            return OldTemporary::Refused;
        }
        platformNotice(tempName_ + " はリンクのため、リンク先には書き込まずに削除しました");
        return OldTemporary::Cleared;
    }
    if (S_ISDIR(old.st_mode)) {
        platformNotice(tempName_ + " はフォルダーのため書き込めません");
        fail(tempName_ + " is a folder, not a file");
        return OldTemporary::Refused;
    }
    if (!S_ISREG(old.st_mode)) {
        platformNotice(tempName_ + " は通常のファイルではないため開きません");
        fail(tempName_ + " is not a regular file (a FIFO, a device or a socket)");
        return OldTemporary::Refused;
    }
    // A regular file: opened for its lock only, read-only and without blocking.
    int fd = ::open(temp_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Gone, or something else put there since: looked at again.
        if (errno == ENOENT || errno == ELOOP || errno == ENXIO) return OldTemporary::Cleared;
        fail(std::strerror(errno));
        return OldTemporary::Refused;
    }
    if (!lockAtOnce(fd)) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) return OldTemporary::Busy;
        fail(std::strerror(error));
        return OldTemporary::Refused;
    }
    // Unlocked: left behind by a writer that ended before its rename. It is
    // removed while locked, so that no other writer's file is.
    const bool removed = !stillNamed(fd, temp_) || ::unlink(temp_.c_str()) == 0 || errno == ENOENT;
    const int error = errno;
    ::close(fd);
    if (removed) return OldTemporary::Cleared;
    fail(std::strerror(error));
    return OldTemporary::Refused;
}

void FileReplacement::make() {
    claim_ = claim(temp_);
    Clock& clock = Clock::instance();
    const std::uint32_t start = clock.timeGetTime();
    bool clearedJustNow = false;
    for (;;) {
        // Made anew: O_EXCL never opens what stands at the name, a link included.
        int fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            // Locked before a byte is written; a writer that meanwhile took it
            // for a stale file and removed it makes this one try again.
            if (lockAtOnce(fd) && stillNamed(fd, temp_)) {
                file_ = File(fd);
                return;
            }
            ::close(fd);
        } else if (errno != EEXIST) {
            fail(File::whyRefused(errno, true));
            break;
        } else {
            const OldTemporary old = clearOld();
            if (old == OldTemporary::Refused) break;
            // Made again at once; a name taken again each time waits as a lock does.
            if (old == OldTemporary::Cleared && !std::exchange(clearedJustNow, true)) continue;
        }
        clearedJustNow = false;
        if (clock.timeGetTime() - start >= kLockWaitMilliseconds) {
            const std::string waited = std::to_string(kLockWaitMilliseconds);
            platformNotice(tempName_ + " を他のプロセスがロックしたまま " + waited + " ミリ秒たったため、" + name_ +
                           " を書き換えません");
            fail("another process has held " + tempName_ + " locked for " + waited + " ms");
            break;
        }
        clock.sleep(kLockPollMilliseconds);
    }
    keep();
}

bool FileReplacement::write(const void* data, std::size_t size) {
    if (!file_) return false;
    errno = 0;
    if (file_.write(data, size) == size) return true;
    fail(systemWords(errno));
    return false;
}

bool FileReplacement::replaceTarget() {
    if (!file_) return false;
    errno = 0;
    if (!file_.sync() || ::rename(temp_.c_str(), target_.c_str()) != 0) {
        fail(systemWords(errno));
        removeTemporary();
        return false;
    }
    File::syncFolderOf(target_);
    keep();
    return true;
}

void FileReplacement::keep() {
    file_.close();
    if (!claim_.empty()) unclaim(claim_);
    claim_.clear();
}

void FileReplacement::removeTemporary() {
    // Still locked, so the name is this writer's own file.
    if (file_ && stillNamed(file_.fd_, temp_)) ::unlink(temp_.c_str());
    keep();
}
