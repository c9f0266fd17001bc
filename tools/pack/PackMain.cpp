// vorly-pack: builds, lists and reads the per-folder data archives
// ("arc.dat" + "idx.dat") with the engine's own archive code.
//
//   vorly-pack build <folder>        pack the folder's loose files
//   vorly-pack list <folder>         each entry's name, offset and stored size
//   vorly-pack cat <folder> <name>   the entry's contents, as the engine reads them
//
// A build refuses a folder holding a file whose name the archive cannot store
// as it is (see ArchiveNames.h), or a file too large for it, naming each such
// file, and writes nothing. list and cat refuse an archive whose index is
// missing, empty or damaged, or names data past the end of "arc.dat",
// naming the file and what is wrong.
//
// The stored form follows the folder's name as the engine reads it: "texture"
// run-length coded, "script" Huffman coded and scrambled, any other unchanged.
// The engine's log stays out of the output (--log or -v: its lines on
// standard error); a failure ends with one line that names it.
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "services/ArchiveBuilder.h"
#include "services/ArchiveIndex.h"
#include "services/ArchiveManager.h"
#include "services/ArchiveNames.h"
#include "ToolArchive.h"
#include "ToolInput.h"
#include "ToolRun.h"

namespace fs = std::filesystem;

namespace {
int usage() {
    std::fprintf(stderr,
                 "usage: vorly-pack build <folder>\n"
                 "       vorly-pack list <folder>\n"
                 "       vorly-pack cat <folder> <name>\n");
    return 2;
}

// A line for each of the folder's files too large for its archive, found
// by their sizes before a byte of them is read.
std::vector<std::string> tooLargeFiles(const std::string& folder, ArchiveForm form) {
    std::vector<std::string> lines;
    const std::uint64_t largest = archive_builder::largestFile(form);
    for (const std::string& name : Path::listFiles(folder)) {
        if (archive_builder::isLeftOut(name, form)) continue;
        const std::int64_t size = File::sizeOf(folder + "\\" + name);
        if (size < 0 || static_cast<std::uint64_t>(size) <= largest) continue;
        lines.push_back(text::cp932ToUtf8(folder + "/" + name) + ": " + std::to_string(size) +
                        " bytes, larger than the " + std::to_string(largest) + " bytes this archive stores of one file");
    }
    return lines;
}

// The failure line for a build that failed: the first of the folder's files
// the engine's file access refuses, with why (shown under the folder as the
// command line gave it), else the file the build stopped at and why.
std::string buildFailure(const std::string& folder, const std::string& shown, ArchiveForm form,
                         const archive_builder::BuildFault& fault) {
    for (const std::string& name : Path::listDiskNames(folder)) {
        // The build's own files are written, not read: the fault names them.
        if (archive_builder::isLeftOut(name, form)) continue;
        const std::string refusal = tool_input::refusal(shown + "/" + name, UINT64_MAX);
        if (!refusal.empty()) return shown + " not packed: " + refusal;
    }
    // The build names its files under the folder as the engine calls it, in
    // the path and in the reason (a temporary file that cannot be made).
    const std::string prefix = folder + "\\";
    auto asShown = [&](std::string text) {
        for (std::size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + shown.size() + 1))
            text.replace(at, prefix.size(), shown + "/");
        return text::cp932ToUtf8(text);
    };
    return "building the archive of " + shown + " failed: cannot " + (fault.writing ? "write " : "read ") +
           asShown(fault.path) + ": " + asShown(fault.reason);
}

int build(const std::string& folder, const std::string& shown, ToolRun& tool) {
    ArchiveForm form = archive_builder::formForFolder(folder);
    // A name the archive cannot hold as it is would be lost or shadow
    // another: refuse the folder before writing anything, naming every such file.
    std::vector<ArchiveNameIssue> issues = archive_builder::checkNames(folder, form);
    if (!issues.empty()) {
        for (const ArchiveNameIssue& issue : issues) tool.remark(archive_builder::describe(folder, issue));
        return tool.fail(shown + " not packed: " + std::to_string(issues.size()) + " file name" +
                         (issues.size() == 1 ? "" : "s") + " cannot be stored in its archive");
    }
    // The same for files too large to store: the last one named in the
    // failure, any others above it.
    if (const std::vector<std::string> tooLarge = tooLargeFiles(folder, form); !tooLarge.empty()) {
        for (std::size_t i = 0; i + 1 < tooLarge.size(); ++i) tool.remark(tooLarge[i]);
        return tool.fail(shown + " not packed: " + tooLarge.back());
    }
    archive_builder::BuildFault fault;
    if (FAILED(archive_builder::build(folder, form, &fault)))
        return tool.fail(buildFailure(folder, shown, form, fault));
    return 0;
}

int list(const std::string& folder) {
    std::optional<std::vector<ArchiveIndexRecord>> records = archive_index::readIndexFile(folder);
    if (!records) return 1;
    for (const ArchiveIndexRecord& record : *records) {
        std::printf("%s\t%u\t%u\n", text::cp932ToUtf8(record.name).c_str(), record.entry.offset,
                    record.entry.size);
    }
    return 0;
}

int cat(const std::string& folder, const std::string& shown, const std::string& name, ToolRun& tool) {
    ArchiveManager archive;
    // An empty file is stored with size 0: the engine counts such an entry as
    // missing, but its contents are known (none), so the tool writes nothing.
    // The read's fault names the archive, the entry and why; without one
    // the index has no entry of the name.
    std::string fault;
    std::optional<ArchiveBytes> bytes =
        archive.tryRead(folder, name, archive_builder::formForFolder(folder), /*allowEmpty=*/true, &fault);
    if (!bytes)
        return tool.fail(text::cp932ToUtf8(name) + " cannot be read from " + shown + ": " +
                         (fault.empty() ? "its index holds no entry of that name" : fault));
    if (!bytes->empty() && std::fwrite(bytes->data(), 1, bytes->size(), stdout) != bytes->size())
        return tool.outputFailure(errno);
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    // The log goes to a folder of its own, made before the folder worked on
    // becomes the engine's path root.
    ToolRun tool("vorly-pack", argc, argv);
    if (argc < 3) return usage();
    std::string command = argv[1];
    int expected = command == "cat" ? 4 : 3;
    if ((command != "build" && command != "list" && command != "cat") || argc != expected) return usage();

    if (const std::string refusal = tool_input::folderRefusal(argv[2]); !refusal.empty()) return tool.fail(refusal);
    // The folder's parent becomes the path root, as the game folder is for
    // the engine.
    std::string failure;
    const std::string folder = tool_input::enterForEngine(tool.folder(), argv[2], failure);
    if (folder.empty()) return tool.fail(failure);
    std::string shown = argv[2];
    while (shown.size() > 1 && shown.back() == '/') shown.pop_back();
    if (command == "build") return build(folder, shown, tool);
    // An index that is missing, empty or damaged, or entries past the data's
    // end, are named before anything is read from the pair.
    if (const std::string refusal = archiveRefusal(folder, shown); !refusal.empty()) return tool.fail(refusal);
    if (command == "list") return list(folder);
    return cat(folder, shown, text::utf8ToCp932(argv[3]), tool);
}
