#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/FileReplacement.h"
#include "support/ChildProcess.h"
#include "support/ScopedInstance.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {
const std::string kOld = "old contents";
// Longer than the file size limit the failing writes run under.
const std::string kNew(10000, 'n');
constexpr std::uint64_t kFileSizeLimit = 4096;

bool standsThere(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The names in a folder, sorted.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The two ways a whole file is written: a game's file under the root, a
// tool's output named by a path of the file system. Each answers whether it
// wrote, and names the file as its lines do.
struct Writer {
    const char* kind;
    std::function<bool(const std::string& data)> write;
    std::string name;
};

std::vector<Writer> writersOf(const TempRoot& root) {
    const fs::path onDisk = root.path() / "data" / "r.dat";
    return {
        {"writeReplacing", [](const std::string& data) { return File::writeReplacing("data\\r.dat", data.data(), data.size()); },
         "data\\r.dat"},
        {"writeOnDisk",
         [onDisk](const std::string& data) { return File::writeOnDisk(onDisk, data.data(), data.size()).empty(); },
         onDisk.string()},
    };
}
}  // namespace

// Whatever stands at the temporary name, nothing is written through it: a
// file left behind (even one linked to a file elsewhere) is removed and made
// anew; a link is removed, its target untouched, and a line says so; a FIFO
// or a folder is refused with a line naming it, the old file kept.
TEST(PlatformFileReplacement, WhatStandsAtTheTemporaryNameIsNeverWrittenThrough) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& temp, const fs::path& root)> make;
        bool written;
        const char* line;  // after the temporary file's name; "" for none
    } cases[] = {
        {"nothing", [](const fs::path&, const fs::path&) {}, true, ""},
        {"a file left behind", [](const fs::path& temp, const fs::path&) { std::ofstream(temp) << "stale and longer"; },
         true, ""},
        {"a second name of a file elsewhere",
         [](const fs::path& temp, const fs::path& root) { ASSERT_EQ(::link((root / "elsewhere.txt").c_str(), temp.c_str()), 0); },
         true, ""},
        {"a link to a file elsewhere",
         [](const fs::path& temp, const fs::path& root) { fs::create_symlink(root / "elsewhere.txt", temp); }, true,
         " はリンクのため、リンク先には書き込まずに削除しました"},
        {"a link to where no file is",
         [](const fs::path& temp, const fs::path& root) { fs::create_symlink(root / "nowhere.txt", temp); }, true,
         " はリンクのため、リンク先には書き込まずに削除しました"},
        {"a FIFO", [](const fs::path& temp, const fs::path&) { ASSERT_EQ(::mkfifo(temp.c_str(), 0644), 0); }, false,
         " は通常のファイルではないため開きません"},
        {"a folder", [](const fs::path& temp, const fs::path&) { fs::create_directory(temp); }, false,
         " はフォルダーのため書き込めません"},
    };
    for (const Case& c : cases) {
        LoggedTest log;
        for (const Writer& writer : writersOf(log.root())) {
            SCOPED_TRACE(std::string(c.what) + ", " + writer.kind);
            const fs::path data = log.root().path() / "data";
            const fs::path temp = data / "r.dat.tmp";
            fs::remove_all(temp);
            log.root().writeFile("data/r.dat", kOld);
            log.root().writeFile("elsewhere.txt", "elsewhere");
            c.make(temp, log.root().path());
            EXPECT_EQ(writer.write(kNew), c.written);
            EXPECT_EQ(log.root().readFile("data/r.dat"), c.written ? kNew : kOld);
            EXPECT_EQ(standsThere(temp), !c.written);
            EXPECT_EQ(log.root().readFile("elsewhere.txt"), "elsewhere");
            EXPECT_FALSE(standsThere(log.root().path() / "nowhere.txt"));
            const std::string line = writer.name + ".tmp" + c.line;
            EXPECT_EQ(log.logContains(line), *c.line != 0) << line;
        }
    }
}

// A write that fails (here beyond a file size limit, as on a full disk)
// leaves the old file as it was, no file under a new name, and no temporary
// file; the words say why.
TEST(PlatformFileReplacement, FailedWriteLeavesTheOldFileAndNothingElse) {
    TempRoot root;
    root.writeFile("data/r.dat", kOld);
    root.writeFile("out/old.png", kOld);
    const fs::path out = root.path() / "out";
    ChildProcess child([&] {
        limitFileSize(kFileSizeLimit);
        return std::to_string(File::writeReplacing("data\\r.dat", kNew.data(), kNew.size())) +
               std::to_string(File::writeReplacing("data\\new.dat", kNew.data(), kNew.size())) + "|" +
               File::writeOnDisk(out / "old.png", kNew.data(), kNew.size()) + "|" +
               File::writeOnDisk(out / "new.png", kNew.data(), kNew.size());
    });
    EXPECT_EQ(child.result(), "00|File too large|File too large");
    EXPECT_EQ(root.readFile("data/r.dat"), kOld);
    EXPECT_EQ(root.readFile("out/old.png"), kOld);
    EXPECT_EQ(namesIn(root.path() / "data"), std::vector<std::string>{"r.dat"});
    EXPECT_EQ(namesIn(out), std::vector<std::string>{"old.png"});
}

// A lock another process holds on the temporary file is waited on for the
// bound of the platform's clock, then given up with a line: the old file and
// the holder's file stay as they are. Once it is let go, the file left
// behind is replaced.
TEST(PlatformFileReplacement, LockHeldElsewhereIsGivenUpAfterTheBound) {
    LoggedTest log;
    FakeClock clock(0xFFFFFF00u);  // the bound runs across the timer's wrap
    ScopedInstance<Clock> installed(clock);
    log.root().writeFile("data/r.dat", kOld);
    const fs::path temp = log.root().path() / "data" / "r.dat.tmp";
    int holder = ::open(temp.c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::write(holder, "held", 4), 4);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);  // another open of the file: another process to flock

    for (const Writer& writer : writersOf(log.root())) {
        SCOPED_TRACE(writer.kind);
        const std::uint32_t before = clock.timeGetTime();
        EXPECT_FALSE(writer.write(kNew));
        const std::uint32_t waited = clock.timeGetTime() - before;
        EXPECT_GE(waited, FileReplacement::kLockWaitMilliseconds);
        EXPECT_LE(waited, FileReplacement::kLockWaitMilliseconds + 20);
        EXPECT_TRUE(log.logContains(writer.name + ".tmp を他のプロセスがロックしたまま 1000 ミリ秒たったため、" +
                                    writer.name + " を書き換えません"));
        EXPECT_EQ(log.root().readFile("data/r.dat"), kOld);
        EXPECT_EQ(log.root().readFile("data/r.dat.tmp"), "held");
    }
    const fs::path onDisk = log.root().path() / "data" / "r.dat";
    EXPECT_EQ(File::writeOnDisk(onDisk, "x", 1), "another process has held " + onDisk.string() + ".tmp locked for 1000 ms");

    ::close(holder);
    EXPECT_TRUE(File::writeReplacing("data\\r.dat", kNew.data(), kNew.size()));
    EXPECT_EQ(log.root().readFile("data/r.dat"), kNew);
    EXPECT_FALSE(standsThere(temp));
}

// A writer in another process never writes into, renames or removes the
// file a first writer is still writing: it waits for the bound and gives up,
// and the first writer's whole file is what the target becomes.
TEST(PlatformFileReplacement, SecondWriterLeavesTheFirstWritersFileAlone) {
    TempRoot root;
    FakeClock clock;  // the child's waits take no time
    ScopedInstance<Clock> installed(clock);
    root.writeFile("data/r.dat", kOld);
    ChildProcess second([] {
        const bool written = File::writeReplacing("data\\r.dat", "second", 6);
        return std::string(written ? "written" : "gave up");
    });
    FileReplacement first(root.path() / "data" / "r.dat", "data\\r.dat");
    ASSERT_TRUE(first.write("half", 4));
    EXPECT_EQ(second.result(), "gave up");
    EXPECT_EQ(root.readFile("data/r.dat.tmp"), "half");
    ASSERT_TRUE(first.write(" and whole", 10));
    ASSERT_TRUE(first.replaceTarget());
    EXPECT_EQ(root.readFile("data/r.dat"), "half and whole");
    EXPECT_FALSE(root.exists("data/r.dat.tmp"));
}
