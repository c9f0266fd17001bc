// vorly-scriptdump as a program: golden output for the fixture scripts, and a
// clean exit (no sanitizer report) on malformed files, status 1 and a line
// naming where the parse stopped when it stopped before the end.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "ScriptDumpRun.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

const fs::path kFixtures = fs::path(VORLY_FIXTURES) / "script";

ScriptDumpRun runDump(const fs::path& file) { return runScriptDump(file, DumpErrors::Dropped); }

// A parse that stops before the end still prints the tree the engine keeps,
// then fails with this as its last line.
// `stop` is the offset, and why when the text is not what stopped it.
void expectParseStop(const fs::path& file, const std::string& stop) {
    const ScriptDumpRun run = runScriptDump(file, DumpErrors::Captured);
    EXPECT_EQ(run.status, 1) << file;
    const std::string last = "vorly-scriptdump: " + file.string() + ": not XML from offset " + stop +
                             ": the parse stopped there and the engine keeps only what came before\n";
    ASSERT_GE(run.output.size(), last.size()) << run.output;
    EXPECT_EQ(run.output.substr(run.output.size() - last.size()), last);
}

TEST(ScriptHandlerDump, FixturesMatchTheirGoldenOutput) {
    // The fixtures that are not XML from some offset on (a byte order mark is
    // not read), and that offset.
    const std::map<std::string, std::string> stops = {
        {"bom.xml", "0 on"}, {"garbage.xml", "0 on"}, {"truncated.xml", "84 on"}};
    int compared = 0;
    for (const auto& entry : fs::directory_iterator(kFixtures)) {
        if (entry.path().extension() != ".xml") continue;
        fs::path expected = entry.path();
        expected.replace_extension(".expected");
        ScriptDumpRun run = runDump(entry.path());
        const auto stop = stops.find(entry.path().filename().string());
        if (stop == stops.end()) {
            EXPECT_EQ(run.status, 0) << entry.path();
        } else {
            expectParseStop(entry.path(), stop->second);
        }
        ASSERT_TRUE(fs::exists(expected)) << expected;
        EXPECT_EQ(run.output, readWholeFile(expected)) << entry.path();
        ++compared;
    }
    EXPECT_GE(compared, 11);
}

TEST(ScriptHandlerDump, MalformedFilesExitCleanly) {
    TempRoot root;
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<action>";
    // Each file, its text, and where the parse stops ("": it reads to the
    // end; a closing tag is not matched to its opening one; the text ends at
    // a zero byte; "no element": it reads to the end and finds none, which
    // fails too).
    const struct {
        const char* name;
        std::string content;
        std::string stop;
    } inputs[] = {
        {"empty.xml", "", "no element"},
        {"deep.xml", "<exbulletml>" + deep, "2052 on (elements nested deeper than 256)"},
        {"longname.xml", "<exbulletml><" + std::string(1 << 20, 'x') + ">1</y></exbulletml>", ""},
        {"longvalue.xml", "<exbulletml><action label=\"" + std::string(1 << 20, 'v') + "\"/></exbulletml>", ""},
        {"nul.xml", std::string("<exbulletml><wait>1</wait>\0<wait>2</wait></exbulletml>", 52), "26 on"},
        {"open_comment.xml", "<!-- never closed <exbulletml/>", "0 on"},
        {"lone_bracket.xml", "<", "0 on"},
        {"unclosed_value.xml", "<exbulletml><action label=\"x></action></exbulletml>", "12 on"},
        {"many_attributes.xml", "<exbulletml><action" + [] {
             std::string attributes;
             for (int i = 0; i < 20000; ++i) attributes += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
             return attributes;
         }() + "/></exbulletml>", ""},
    };
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.name);
        root.writeFile(input.name, input.content);
        ScriptDumpRun run = runDump(root.path() / input.name);
        EXPECT_EQ(run.status, input.stop.empty() ? 0 : 1);
        EXPECT_NE(run.output.find("0 none"), std::string::npos);
        if (input.stop == "no element") {
            const ScriptDumpRun failed = runScriptDump(root.path() / input.name, DumpErrors::Captured);
            const std::string last =
                "vorly-scriptdump: " + (root.path() / input.name).string() + ": holds no XML element (the file is empty)\n";
            ASSERT_GE(failed.output.size(), last.size()) << failed.output;
            EXPECT_EQ(failed.output.substr(failed.output.size() - last.size()), last);
        } else if (!input.stop.empty()) {
            expectParseStop(root.path() / input.name, input.stop);
        }
    }
}

TEST(ScriptHandlerDump, MissingFileFails) {
    EXPECT_EQ(runDump(kFixtures / "no_such_file.xml").status, 1);
}

}  // namespace
