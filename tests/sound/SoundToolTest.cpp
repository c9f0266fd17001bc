// vorly-sound on files of each kind: the CRC-32 of what the engine decodes
// against the samples themselves, the raw cache it writes, the mix of a
// rendered WAV against its samples, and the exit status of a missing file.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "services/Crc32.h"
#include "sound/SoundFixtures.h"
#include "support/TestSupport.h"

namespace {
// The tool is run as a separate process from the build tree, so each test checks the built
// binary's output and exit status rather than calling the engine.
const std::string kTool = std::string(VORLY_BINARY_DIR) + "/tools/vorly-sound";

// `status` is the exit code, or -1 when the process did not exit normally; `out` holds stdout and
// stderr interleaved in one text.
struct ToolRun {
    int status;
    std::string out;
};

ToolRun runTool(const std::string& arguments, const TempRoot& root) {
    const std::string outFile = (root.path() / "tool.out").string();
    const std::string command = kTool + " " + arguments + " > " + outFile + " 2>&1";
    // std::system returns a wait status, not the exit code; WIFEXITED and WEXITSTATUS unpack it.
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readWholeFile(outFile)};
}

// Zero-padded lower-case hex of eight digits, e.g. 0x1a2b gives "00001a2b"; the buffer of 9 leaves
// room for the terminator.
std::string hex8(std::uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

TEST(SoundTool, InfoDecodesEachKindAndRenderPlaysAsTheEngineDoes) {
    TempRoot root;
    const Bytes mono = patternBytes(11025, 1);
    // 44100 frames a second, 4 bytes a frame (2 channels of 16 bits), 4 seconds: 705600 bytes, the
    // data size the render log line below expects.
    const Bytes stereo = patternBytes(44100 * 4 * 4, 2);  // 4 s
    root.writeFile("mono.wav", wavFile(pcmFormat(11025, 1, 8), mono));
    root.writeFile("music.wav", wavFile(pcmFormat(44100, 2, 16), stereo, 16, riffChunk("LIST", patternBytes(30, 3))));
    root.writeFile("tone.ogg", oggTone(22050, 2, 1.0));
    // The Ogg case is checked against what libvorbisfile decodes, since the file's bytes are not
    // samples.
    const Bytes tone = plainOggDecode((root.path() / "tone.ogg").string());
    struct Case {
        std::string file;
        std::string format;
        // A reference: the cases point at mono, stereo and tone, which outlive the loop.
        const Bytes& pcm;
    } cases[] = {
        {"mono.wav", "format 1 1 11025 8", mono},
        {"music.wav", "format 1 2 44100 16", stereo},
        {"tone.ogg", "format 1 2 22050 16", tone},
    };
    for (const Case& c : cases) {
        ToolRun run = runTool("info " + (root.path() / c.file).string(), root);
        EXPECT_EQ(run.status, 0) << run.out;
        // Each search includes the trailing newline, so a longer value with the same start cannot
        // match.
        EXPECT_NE(run.out.find(c.format + "\n"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("bytes " + std::to_string(c.pcm.size()) + "\n"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("crc32 " + hex8(crc32(c.pcm.data(), c.pcm.size())) + "\n"), std::string::npos)
            << run.out;
    }
    // Inspecting writes nothing beside the file; playing it as the engine
    // does writes the raw cache.
    EXPECT_FALSE(root.exists("music.wav.raw"));
    // After `info` alone no cache may exist; the render below is what writes it.
    EXPECT_FALSE(root.exists("mono.wav.raw"));

    // Rendered at volume 0, the mix is the file's samples.
    const std::string pcm = (root.path() / "mix.pcm").string();
    ToolRun run =
        runTool("render " + (root.path() / "music.wav").string() + " --seconds 3 --out " + pcm + " --log", root);
    EXPECT_EQ(run.status, 0) << run.out;
    // The cache is the 18-byte format record followed by the data: 18 + 705600 = 705618, as the
    // log line states.
    EXPECT_EQ(root.readFile("music.wav.raw").size(), 18u + stereo.size());
    EXPECT_NE(run.out.find("log: music.wav.raw wfex = 18 data = 705600 sum = 705618\n"), std::string::npos);
    const std::string mix = root.readFile("mix.pcm");
    // Three seconds at 176400 bytes a second is 529200 bytes; at volume 0 they equal the first
    // three seconds of samples unchanged.
    ASSERT_EQ(mix.size(), 3u * 176400);
    EXPECT_EQ(Bytes(mix.begin(), mix.end()), Bytes(stereo.begin(), stereo.begin() + 3 * 176400));
    // At -10000 the expected peak is 0: the rendered mix is silent.
    run = runTool("render " + (root.path() / "music.wav").string() + " --volume -10000", root);
    EXPECT_NE(run.out.find("peak 0\n"), std::string::npos) << run.out;

    // A missing file makes both commands exit with 1; the engine's log lines come first and the
    // tool's own message must be the output's last line.
    for (const char* missing : {"info", "render"}) {
        run = runTool(std::string(missing) + " " + (root.path() / "none.ogg").string() + " --log", root);
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_NE(run.out.find("log: none.ogg Not Found\n"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("log: .\\Src\\DSoundTrack:224  Arg:none.ogg  FAILED\n"), std::string::npos)
            << run.out;
        const std::string last = "vorly-sound: cannot read " + (root.path() / "none.ogg").string() + ": no such file\n";
        // Guards substr against an output shorter than the expected line.
        ASSERT_GE(run.out.size(), last.size());
        EXPECT_EQ(run.out.substr(run.out.size() - last.size()), last);
    }
}

// Files that decode but that no track can play: both commands refuse them,
// with the line that names the file, and inspecting leaves nothing beside it.
TEST(SoundTool, FormatsATrackCannotPlayAreRefusedByBothCommands) {
    TempRoot root;
    // 0xFFFE is the WAVE_FORMAT_EXTENSIBLE tag; the other fields stay plain 16-bit stereo PCM.
    auto extensible = [] {
        WAVEFORMATEX f = pcmFormat(44100, 2, 16);
        f.wFormatTag = 0xFFFE;
        return f;
    };
    const struct {
        const char* file;
        WAVEFORMATEX format;
    } cases[] = {
        {"bits24.wav", pcmFormat(44100, 2, 24)},
        {"bits32.wav", pcmFormat(44100, 2, 32)},
        {"extensible.wav", extensible()},
        {"rate0.wav", pcmFormat(0, 2, 16)},
        {"rate1.wav", pcmFormat(1, 1, 16)},
        {"channels0.wav", pcmFormat(44100, 0, 16)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        root.writeFile(c.file, wavFile(c.format, patternBytes(4800, 5)));
        for (const char* command : {"info", "render"}) {
            ToolRun run = runTool(std::string(command) + " " + (root.path() / c.file).string() + " --log", root);
            EXPECT_EQ(run.status, 1) << command << "\n" << run.out;
            // The leading newline makes the refusal start its own line.
            EXPECT_NE(run.out.find("\nvorly-sound: " + (root.path() / c.file).string() + ": no track plays its format ("),
                      std::string::npos)
                << command << "\n" << run.out;
            // The track's failure line carries the bare file name, not the full path, and is
            // followed by DSERR_BADFORMAT.
            EXPECT_NE(run.out.find("log: .\\Src\\DSoundTrack:224  Arg:" + std::string(c.file) +
                                   "  FAILED\nlog: DSERR_BADFORMAT\n"),
                      std::string::npos)
                << command << "\n" << run.out;
            // No peak line: render stops before it mixes anything.
            EXPECT_EQ(run.out.find("peak"), std::string::npos) << command;
            // Only `info` is checked for no cache; `render` may have written one while opening the
            // file.
            if (std::string(command) == "info") EXPECT_FALSE(root.exists(std::string(c.file) + ".raw"));
        }
    }
}

}  // namespace
