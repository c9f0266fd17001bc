/*
 * Wraps a POSIX file descriptor for the engine's Windows-style paths. Most entry points resolve
 * the path through Path::resolve, open it via openRegular and return a move-only File that closes
 * its descriptor when destroyed. A File only ever holds a regular file; other targets are refused
 * through errno, and a notice names the ones that are not folders. Reads and writes loop until the
 * full count has moved, retrying on EINTR and stopping at end of file or an error. Whole-file
 * replacement goes through FileReplacement, and rename syncs the target's folder after the name
 * changes.
 */
#include "platform/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "platform/FileReplacement.h"
#include "platform/Notice.h"
#include "platform/Path.h"

namespace {
void noticeNotRegular(std::string_view windowsPath) {
    platformNotice(std::string(windowsPath) + " は通常のファイルではないため開きません");
}

// Opens `path` without blocking: a FIFO or a device would otherwise wait in
// open (or in the first read or write) for a peer that may never come. Only a
// regular file is kept (blocking again); anything else is closed at once,
// -1 returned with errno EISDIR (a folder) or ENXIO, and named as `name`.
int openRegular(const std::filesystem::path& path, int flags, std::string_view name) {
    // O_NONBLOCK keeps open from waiting on a FIFO, O_CLOEXEC keeps the descriptor from child
    // processes, and 0644 applies only when O_CREAT creates the file.
    int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) {
        // errno is saved first because the notice may change it before the caller reads it.
        const int failure = errno;
        if (failure == ENXIO) noticeNotRegular(name);  // a FIFO with no reader
        errno = failure;
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int refused = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
        if (!S_ISDIR(st.st_mode)) noticeNotRegular(name);
        ::close(fd);
        // The caller may ask errno why: a folder, or not a regular file.
        errno = refused;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}


int accessFlags(File::Access access) {
    switch (access) {
        case File::Access::Read: return O_RDONLY;
        case File::Access::Write: return O_WRONLY;
        case File::Access::ReadWrite: return O_RDWR;
    }
    // Reached only for a value outside the enum; the fallback is read-only.
    return O_RDONLY;
}
}  // namespace

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

File& File::operator=(File&& other) noexcept {
    // Self-assignment is skipped, since close would otherwise drop the very descriptor being
    // moved.
    if (this != &other) {
        close();
        // The source is left at -1, so its destructor closes nothing.
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

File::~File() { close(); }

void File::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// Some file systems cannot sync a folder; the rename itself has happened, so
// that is not a failure.
void File::syncFolderOf(const std::filesystem::path& file) {
    std::filesystem::path folder = file.parent_path();
    // A bare file name has an empty parent, so its folder is the working directory.
    if (folder.empty()) folder = ".";
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

File File::open(std::string_view windowsPath, int flags) {
    std::optional<std::filesystem::path> path = Path::resolve(windowsPath);
    // A path that does not resolve gives a File holding no descriptor, which tests false as
    // readAll checks.
    if (!path) return File();
    return openResolved(*path, flags, windowsPath);
}

File File::openResolved(const std::filesystem::path& path, int flags, std::string_view name) {
    return File(openRegular(path, flags, name));
}

std::string File::whyRefused(int error, bool creating) {
    switch (error) {
        case ENOENT: return creating ? "its folder does not exist" : "no such file";
        case EISDIR: return "it is a folder, not a file";
        case ENXIO: return "it is not a regular file (a FIFO, a device or a socket)";
        default: return std::strerror(error);
    }
}


File File::openExisting(std::string_view windowsPath, Access access) {
    return open(windowsPath, accessFlags(access));
}

File File::openAlways(std::string_view windowsPath, Access access) {
    // O_CREAT without O_TRUNC: an existing file keeps its contents, and a missing one is created
    // empty.
    return open(windowsPath, accessFlags(access) | O_CREAT);
}

File File::createAlways(std::string_view windowsPath) {
    return open(windowsPath, O_RDWR | O_CREAT | O_TRUNC);
}

File File::openOnDisk(const std::filesystem::path& path) { return openResolved(path, O_RDONLY, path.string()); }

File File::createOnDisk(const std::filesystem::path& path) {
    return openResolved(path, O_WRONLY | O_CREAT | O_TRUNC, path.string());
}

std::string File::writeOnDisk(const std::filesystem::path& path, const void* data, size_t size) {
    // A non-empty reason from this check is returned before any FileReplacement is built;
    // otherwise the target is replaced only when the whole write succeeded.
    if (std::string why = FileReplacement::whyTargetRefused(path, path.string()); !why.empty()) return why;
    FileReplacement replacement(path, path.string());
    if (replacement.write(data, size)) replacement.replaceTarget();
    return replacement.failure();
}

size_t File::read(void* buffer, size_t count) {
    size_t done = 0;
    while (fd_ >= 0 && done < count) {
        ssize_t n = ::read(fd_, static_cast<char*>(buffer) + done, count - done);
        // An interrupted call is retried; zero at end of file or any other error ends the loop
        // with the count so far, so a short result can mean either.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

size_t File::write(const void* buffer, size_t count) {
    size_t done = 0;
    while (fd_ >= 0 && done < count) {
        ssize_t n = ::write(fd_, static_cast<const char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

size_t File::readAt(std::uint64_t offset, void* buffer, size_t count) const {
    size_t done = 0;
    while (fd_ >= 0 && done < count) {
        ssize_t n = ::pread(fd_, static_cast<char*>(buffer) + done, count - done,
                            static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

bool File::seek(std::int64_t offset, Origin origin) {
    if (fd_ < 0) return false;
    int whence = origin == Origin::Begin ? SEEK_SET : origin == Origin::Current ? SEEK_CUR : SEEK_END;
    return ::lseek(fd_, static_cast<off_t>(offset), whence) >= 0;
}

std::int64_t File::tell() const {
    if (fd_ < 0) return -1;
    return ::lseek(fd_, 0, SEEK_CUR);
}

std::int64_t File::size() const {
    struct stat st {};
    if (fd_ < 0 || fstat(fd_, &st) != 0) return -1;
    return st.st_size;
}

bool File::exists(std::string_view windowsPath) {
    std::optional<std::filesystem::path> path = Path::resolve(windowsPath);
    std::error_code ec;
    return path && std::filesystem::is_regular_file(*path, ec);
}

std::int64_t File::sizeOf(std::string_view windowsPath) {
    std::optional<std::filesystem::path> path = Path::resolve(windowsPath);
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file counts; a folder, a device or a
    // failed stat gives -1.
    if (!path || ::stat(path->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return st.st_size;
}

std::optional<std::vector<std::uint8_t>> File::readAll(std::string_view windowsPath, std::uint64_t maxBytes) {
    File file = openExisting(windowsPath);
    if (!file) return std::nullopt;
    std::int64_t size = file.size();
    // A file too large, or one whose size can't be read, fails before any allocation; e.g. with
    // maxBytes 1024, a 2000-byte file gives nullopt here, where readHead returns its first 1024
    // bytes.
    if (size < 0 || static_cast<std::uint64_t>(size) > maxBytes) return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<size_t>(size));
    // A short read, such as a file truncated after its size was taken, fails the whole call rather
    // than return part of it.
    if (file.read(bytes.data(), bytes.size()) != bytes.size()) return std::nullopt;
    return bytes;
}

std::optional<std::vector<std::uint8_t>> File::readHead(std::string_view windowsPath, std::uint64_t maxBytes) {
    File file = openExisting(windowsPath);
    if (!file) return std::nullopt;
    std::int64_t size = file.size();
    if (size < 0) return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(size), maxBytes)));
    if (file.read(bytes.data(), bytes.size()) != bytes.size()) return std::nullopt;
    return bytes;
}

bool File::writeReplacing(std::string_view windowsPath, const void* data, size_t size) {
    std::optional<std::filesystem::path> path = Path::resolve(windowsPath);
    if (!path) return false;
    FileReplacement replacement(*path, std::string(windowsPath));
    // replaceTarget runs only after a full write, and either step failing returns false.
    return replacement.write(data, size) && replacement.replaceTarget();
}

bool File::remove(std::string_view windowsPath) {
    std::optional<std::filesystem::path> path = Path::resolve(windowsPath);
    return path && ::unlink(path->c_str()) == 0;
}

bool File::rename(std::string_view fromWindowsPath, std::string_view toWindowsPath) {
    std::optional<std::filesystem::path> from = Path::resolve(fromWindowsPath);
    std::optional<std::filesystem::path> to = Path::resolve(toWindowsPath);
    if (!from || !to || std::rename(from->c_str(), to->c_str()) != 0) return false;
    // The folder is synced only after a successful rename, and its own failure doesn't change the
    // result.
    syncFolderOf(*to);
    return true;
}

// False for a File holding no descriptor as well as for a failed fsync.
bool File::sync() { return fd_ >= 0 && ::fsync(fd_) == 0; }
