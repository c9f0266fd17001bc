// A whole new file for a target, written under the temporary name
// "<target>.tmp" beside it and renamed over the target only once whole, so a
// full disk or a failed write leaves the old file as it was and nothing
// partial under the target's name.
//
// The temporary file is made anew every time: opened exclusively and without
// following links, so nothing that stands at its name is written through. A
// link there is removed (its target untouched); a folder, a FIFO or a device
// there is refused; a regular file there is either another writer's, still
// locked (waited on, for at most kLockWaitMilliseconds of the platform clock,
// then given up), or one a crash left behind (removed). Each line names the
// temporary file.
//
// Writers of one target take turns: threads of this process one after the
// other, other processes through a lock on the temporary file held from its
// making until it is renamed or removed. A writer never writes into, renames
// or removes a file another writer made.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/File.h"

class FileReplacement {
public:
    // How long a lock another process holds on the temporary file is waited on.
    static constexpr std::uint32_t kLockWaitMilliseconds = 1000;

    // Makes the temporary file for `target` (a path of the file system); `name`
    // is how lines name the target (a game's Windows path, a tool's argument).
    // What stands at the target is not looked at: see whyTargetRefused.
    FileReplacement(const std::filesystem::path& target, std::string name);
    // The same for a Windows path under the root (see Path).
    explicit FileReplacement(std::string_view windowsPath);
    // A temporary file neither renamed nor kept is removed.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Open for writing; else failure() says why.
    explicit operator bool() const { return file_.isOpen(); }
    File& file() { return file_; }
    // Why the temporary file could not be made or the target replaced, in the
    // words File::whyRefused uses or the system's own; "" while all is well.
    const std::string& failure() const { return failure_; }

    // Writes the whole of `data`; false (failure() saying why) when the write
    // stopped short.
    bool write(const void* data, std::size_t size);
    // Pushes the file to the disk and renames it over the target. False when
    // a step failed: the temporary file is then removed and the target is as
    // it was.
    bool replaceTarget();
    // Releases the temporary file where it stands, for its caller to move
    // (an archive's pair is switched in by its own protocol).
    void keep();

    // Why a file cannot be written in place of what stands at `target`
    // (following a link, as a reader would): a folder, a FIFO, a device or a
    // socket is refused, named in a line as `name`; "" for a regular file or
    // none.
    static std::string whyTargetRefused(const std::filesystem::path& target, std::string_view name);

private:
    enum class OldTemporary {
        Cleared,  // nothing there now: the file is made again
        Busy,     // another writer's file, locked
        Refused,  // a folder, a FIFO, a device, or what cannot be removed
    };

    void make();
    OldTemporary clearOld();
    void fail(std::string why);
    void removeTemporary();

    std::filesystem::path target_;
    std::filesystem::path temp_;
    std::string name_;  // the target as lines name it
    std::string tempName_;
    File file_;
    std::filesystem::path claim_;  // this process's turn at the temporary name, while held
    std::string failure_;
};
