// The archive pair's switch in the states a build's own order, an
// interruption, a copy that left files out and earlier builds' empty marker
// leave behind, once in a folder that can be written and once in one that
// cannot: which pair a start reads (or that it ends naming the damage), the
// lines it logs, and what a build does from there.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ArchiveTestSupport.h"
#include "services/FatalExit.h"
#include "support/ReadOnlyFolder.h"

namespace {
namespace fs = std::filesystem;

// What one file of the pair holds, or that it is not there.
enum class Held { None, Old, New, Foreign, Cut };
enum class Mark { None, New, Old, Empty, Garbage };
enum class Reads { Old, New, Damaged };

// What a start does in one kind of folder: the pair it reads and its log
// lines, or the damage line it ends with.
struct Start {
    Reads reads;
    std::vector<std::string> lines;
};

struct SwitchState {
    const char* state;
    Mark marker;
    Held index, data, pendingIndex, pendingData;
    Start writable, readOnly;
};

const std::string kFinished = "mesh のアーカイブの入れ替えを完了しました";
const std::string kMarkerStays = "mesh\\arc.switch を削除できません";
std::string refused(const std::string& why) {
    return "mesh のアーカイブの入れ替えを中止し、元のアーカイブを使います（" + why + "）";
}
// The marker's pair is in place already; a temporary file does not match it.
std::string inPlace(const std::string& why) {
    return "mesh のアーカイブは入れ替えの記録が示す組に既になっているため、その組を使います（" + why + "）";
}
std::string waits(const std::string& why) {
    return "mesh のアーカイブの入れ替えを完了できないため、元のアーカイブを使います（" + why + "）";
}
std::string damaged(const std::string& why) { return "mesh のアーカイブが壊れています（" + why + "）"; }
// The new data in place beside the old index.
std::string newDataOldIndex(const std::string& why) {
    return damaged("mesh\\arc.dat は入れ替え後、mesh\\idx.dat は入れ替え前のもので、" + why);
}
const std::string kIndexNotMoved = "mesh\\idx.dat.tmp を mesh\\idx.dat に移せません";
const std::string kDataNotMoved = "mesh\\arc.dat.tmp を mesh\\arc.dat に移せません";

class ArchiveSwitchStates : public ArchiveTest {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "fast");
        writeFile("mesh/a.x", bytesOf("old a"));
        old_ = interruptedBuild("mesh");
        ArchiveManager finisher;
        ASSERT_EQ(finisher.loadIndex("mesh"), S_OK);
        old_.index = readFile("mesh/idx.dat");
        writeFile("mesh/0.x", bytesOf("new first entry"));
        writeFile("mesh/a.x", bytesOf("new a, longer"));
        new_ = interruptedBuild("mesh");
        ASSERT_NE(old_.index, new_.index);
        ASSERT_FALSE(new_.marker.empty());
    }

    std::optional<Bytes> held(Held what, bool index) const {
        switch (what) {
            case Held::None: return std::nullopt;
            case Held::Old: return index ? old_.index : old_.data;
            case Held::New: return index ? new_.index : new_.data;
            case Held::Foreign: return bytesOf("another build's file");
            case Held::Cut: return index ? Bytes(old_.index.begin(), old_.index.begin() + 20) : bytesOf("ol");
        }
        return std::nullopt;
    }

    std::optional<Bytes> marker(Mark what) const {
        switch (what) {
            case Mark::None: return std::nullopt;
            case Mark::New: return new_.marker;
            case Mark::Old: return old_.marker;
            case Mark::Empty: return Bytes{};
            case Mark::Garbage: return bytesOf("not a marker at all!");
        }
        return std::nullopt;
    }

    static constexpr const char* kFiles[] = {"idx.dat", "arc.dat", "idx.dat.tmp", "arc.dat.tmp", "arc.switch"};

    // The folder as the state has it; what each file holds, in kFiles order.
    std::vector<std::optional<Bytes>> lay(const SwitchState& s) const {
        const std::vector<std::optional<Bytes>> files = {held(s.index, true), held(s.data, false),
                                                         held(s.pendingIndex, true), held(s.pendingData, false),
                                                         marker(s.marker)};
        for (std::size_t i = 0; i < files.size(); ++i) {
            fs::remove(root().path() / "mesh" / kFiles[i]);
            if (files[i]) writeFile(std::string("mesh/") + kFiles[i], *files[i]);
        }
        return files;
    }

    std::vector<std::optional<Bytes>> onDisk() const {
        std::vector<std::optional<Bytes>> files;
        for (const char* name : kFiles) {
            const std::string path = std::string("mesh/") + name;
            files.push_back(root().exists(path) ? std::optional<Bytes>(readFile(path)) : std::nullopt);
        }
        return files;
    }

    // A start in a child process: the index loaded (a damaged pair ends the
    // process with status 1 and its line on standard error), then the
    // entries read, and a lookup that misses, which opens the index again.
    // The child says on standard error which pair it read.
    void start(const Start& expected, bool readOnly) {
        const std::size_t linesBefore = logLines().size();
        const bool damage = expected.reads == Reads::Damaged;
        const std::string said = damage ? "vorly: " + expected.lines.at(0) + "\n"
                                        : std::string("reads ") + (expected.reads == Reads::New ? "new" : "old") + "\n";
        EXPECT_EXIT(
            {
                if (readOnly && !enterReadOnlyFolder(root().path(), root().path() / "mesh")) {
                    std::fprintf(stderr, "the folder could not be made read-only\n");
                    std::_Exit(2);
                }
                echoFatalExitCause("vorly");
                ArchiveManager reader;
                reader.loadIndex("mesh");
                const std::optional<ArchiveBytes> a = reader.tryRead("mesh", "a.x", ArchiveForm::Unchanged);
                const std::optional<ArchiveBytes> first = reader.tryRead("mesh", "0.x", ArchiveForm::Unchanged);
                reader.tryRead("mesh", "missing.x", ArchiveForm::Unchanged);
                const char* reads = "neither pair";
                if (a == bytesOf("old a") && !first) reads = "old";
                if (a == bytesOf("new a, longer") && first == bytesOf("new first entry")) reads = "new";
                std::fprintf(stderr, "reads %s\n", reads);
                std::fflush(stderr);
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(damage ? 1 : 0), ::testing::StrEq(said));
        if (readOnly) leaveReadOnlyFolder(root().path() / "mesh");
        const std::vector<std::string> lines = logLines();
        std::vector<std::string> logged(lines.begin() + static_cast<long>(linesBefore), lines.end());
        // A fatal end goes on with the release block after its line.
        if (damage && logged.size() > 1) logged.resize(1);
        EXPECT_EQ(logged, expected.lines);
    }

    InterruptedBuild old_, new_;
};
}  // namespace

TEST_F(ArchiveSwitchStates, AStartReadsAWholePairOrEndsNamingTheDamage) {
    const SwitchState states[] = {
        // The states the build's order leaves, after its marker is written.
        {"marker written, nothing renamed", Mark::New, Held::Old, Held::Old, Held::New, Held::New,
         {Reads::New, {kFinished}}, {Reads::Old, {waits(kDataNotMoved)}}},
        {"data renamed", Mark::New, Held::Old, Held::New, Held::New, Held::None,
         {Reads::New, {kFinished}}, {Reads::Damaged, {newDataOldIndex(kIndexNotMoved)}}},
        {"both renamed, marker not yet removed", Mark::New, Held::New, Held::New, Held::None, Held::None,
         {Reads::New, {kFinished}}, {Reads::New, {kFinished, kMarkerStays}}},
        // The same states left by earlier builds, whose marker is empty: only
        // the order tells which files were moved.
        {"empty marker, nothing renamed", Mark::Empty, Held::Old, Held::Old, Held::New, Held::New,
         {Reads::Old, {refused("mesh\\arc.switch の内容が壊れています")}},
         {Reads::Old, {refused("mesh\\arc.switch の内容が壊れています"), kMarkerStays}}},
        {"empty marker, data renamed", Mark::Empty, Held::Old, Held::New, Held::New, Held::None,
         {Reads::New, {kFinished}}, {Reads::Damaged, {newDataOldIndex(kIndexNotMoved)}}},
        {"empty marker, both renamed", Mark::Empty, Held::New, Held::New, Held::None, Held::None,
         {Reads::New, {kFinished}}, {Reads::New, {kFinished, kMarkerStays}}},
        // A copy that skipped the temporary files.
        {"data renamed, temporary index not copied", Mark::New, Held::Old, Held::New, Held::None, Held::None,
         {Reads::Damaged, {newDataOldIndex("mesh\\idx.dat.tmp がありません")}},
         {Reads::Damaged, {newDataOldIndex("mesh\\idx.dat.tmp がありません")}}},
        {"empty marker, data renamed, temporary index not copied", Mark::Empty, Held::Old, Held::New, Held::None,
         Held::None,
         {Reads::Damaged, {damaged("mesh\\idx.dat の項目が mesh\\arc.dat の大きさ（28 バイト）と合いません")}},
         {Reads::Damaged, {damaged("mesh\\idx.dat の項目が mesh\\arc.dat の大きさ（28 バイト）と合いません")}}},
        // Files from elsewhere beside the switch.
        {"data renamed, temporary index of another build", Mark::New, Held::Old, Held::New, Held::Foreign,
         Held::None, {Reads::Damaged, {newDataOldIndex("mesh\\idx.dat.tmp が入れ替えの記録と一致しません")}},
         {Reads::Damaged, {newDataOldIndex("mesh\\idx.dat.tmp が入れ替えの記録と一致しません")}}},
        {"data renamed, a stray temporary data file", Mark::New, Held::Old, Held::New, Held::New, Held::Foreign,
         {Reads::New, {kFinished}}, {Reads::Damaged, {newDataOldIndex(kIndexNotMoved)}}},
        {"both renamed, a stray temporary data file", Mark::New, Held::New, Held::New, Held::None, Held::Foreign,
         {Reads::New, {inPlace("mesh\\arc.dat.tmp が入れ替えの記録と一致しません")}},
         {Reads::New, {inPlace("mesh\\arc.dat.tmp が入れ替えの記録と一致しません"), kMarkerStays}}},
        {"marker of the pair in place, another pair waiting", Mark::Old, Held::Old, Held::Old, Held::New,
         Held::New, {Reads::Old, {inPlace("mesh\\arc.dat.tmp が入れ替えの記録と一致しません")}},
         {Reads::Old, {inPlace("mesh\\arc.dat.tmp が入れ替えの記録と一致しません"), kMarkerStays}}},
        {"marker not one of ours", Mark::Garbage, Held::Old, Held::Old, Held::New, Held::New,
         {Reads::Old, {refused("mesh\\arc.switch の内容が壊れています")}},
         {Reads::Old, {refused("mesh\\arc.switch の内容が壊れています"), kMarkerStays}}},
        // A refusal whose pair in place is not whole either.
        {"refused, data in place cut short", Mark::New, Held::Old, Held::Cut, Held::None, Held::Foreign,
         {Reads::Damaged, {damaged("mesh\\idx.dat の a.x が mesh\\arc.dat の外を指しています")}},
         {Reads::Damaged, {damaged("mesh\\idx.dat の a.x が mesh\\arc.dat の外を指しています")}}},
        {"refused, no index in place", Mark::New, Held::None, Held::Old, Held::None, Held::Foreign,
         {Reads::Damaged, {damaged("mesh\\idx.dat がありません")}},
         {Reads::Damaged, {damaged("mesh\\idx.dat がありません")}}},
    };
    for (const SwitchState& s : states) {
        SCOPED_TRACE(s.state);
        {
            SCOPED_TRACE("read-only folder");
            const std::vector<std::optional<Bytes>> laid = lay(s);
            start(s.readOnly, true);
            EXPECT_TRUE(onDisk() == laid) << "a folder that cannot be written was changed";
        }
        {
            SCOPED_TRACE("writable folder");
            lay(s);
            start(s.writable, false);
            if (s.writable.reads != Reads::Damaged) {
                EXPECT_FALSE(root().exists("mesh/arc.switch"));
                const bool readsNew = s.writable.reads == Reads::New;
                EXPECT_EQ(readFile("mesh/idx.dat"), readsNew ? new_.index : old_.index);
                EXPECT_EQ(readFile("mesh/arc.dat"), readsNew ? new_.data : old_.data);
            }
            // A build from any of these states says what was damaged and
            // leaves its own whole pair.
            const std::size_t linesBefore = logLines().size();
            EXPECT_EQ(archive->buildArchive("mesh"), S_OK);
            EXPECT_EQ(readFile("mesh/idx.dat"), new_.index);
            EXPECT_EQ(readFile("mesh/arc.dat"), new_.data);
            for (const char* name : {"idx.dat.tmp", "arc.dat.tmp", "arc.switch"})
                EXPECT_FALSE(root().exists(std::string("mesh/") + name)) << name;
            if (s.writable.reads == Reads::Damaged) {
                const std::vector<std::string> lines = logLines();
                ASSERT_GT(lines.size(), linesBefore);
                EXPECT_EQ(lines[linesBefore], s.writable.lines.at(0));
            }
        }
    }
}

// A switch that has to wait for a folder that can be written keeps its
// temporary pair until then, even from a build that could write over them.
TEST_F(ArchiveSwitchStates, ABuildLeavesAWaitingSwitchAlone) {
    const SwitchState waiting = {"marker written, nothing renamed", Mark::New, Held::Old, Held::Old, Held::New,
                                 Held::New, {}, {}};
    const std::vector<std::optional<Bytes>> laid = lay(waiting);
    writeFile("mesh/b.x", bytesOf("a file the waiting pair does not hold"));
    EXPECT_EXIT(
        {
            if (!enterReadOnlyFolder(root().path(), root().path() / "mesh", {"idx.dat.tmp", "arc.dat.tmp"}))
                std::_Exit(2);
            ArchiveManager builder;
            std::_Exit(builder.buildArchive("mesh") == E_FAIL ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
    leaveReadOnlyFolder(root().path() / "mesh");
    EXPECT_TRUE(onDisk() == laid);
}
