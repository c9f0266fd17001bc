// vorly-input: the keyboard table and the key configuration files.
//
//   vorly-input keys                 every mapped SDL scancode: "<scancode>\t<DIK>\t<SDL key name>"
//   vorly-input keyconfig FILE       FILE read as "data\keyconfig.dat":
//                                    "name <name>", "map <16 numbers>", "threshold <n>"
//   vorly-input keyboardconfig FILE  FILE read as "data\keyboardconfig.dat": "map <16 numbers>"
//
// The reads run as the engine runs them, from a copy of FILE in a temporary
// game folder; what the engine's log says of the file (a short file is read in
// part, stored values out of range) follows on standard error with FILE for
// the engine's name of it (--log or -v: the whole log before it). The values
// printed are the ones the game uses: a keyboard file's entry that names no
// key shows the preset key the game puts in its place. FILE that is not a
// file (a folder, a FIFO) or is larger than the game would read of a key
// file (its records and the tail it keeps) is refused.
// Exit status: 0 after a read, 1 when FILE cannot be read, 2 on a usage error.
#include <SDL.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/KeyConfigData.h"
#include "platform/File.h"
#include "platform/InputKeyTable.h"
#include "platform/Text.h"
#include "services/SettingsTail.h"
#include "ToolInput.h"
#include "ToolRun.h"

namespace fs = std::filesystem;

namespace {
int usage(const char* program) {
    std::fprintf(stderr, "usage: %s keys | keyconfig FILE | keyboardconfig FILE [--log]\n", program);
    return 2;
}

int printKeys() {
    for (const InputKeyMapping& mapping : inputKeyTable()) {
        std::printf("%d\t%d\t%s\n", mapping.scancode, mapping.dik,
                    SDL_GetScancodeName(static_cast<SDL_Scancode>(mapping.scancode)));
    }
    return 0;
}

void printMap(const std::uint8_t* map) {
    std::printf("map");
    for (std::size_t i = 0; i < 16; ++i) std::printf(" %u", map[i]);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    // The log and the copy of FILE share a temporary game folder.
    ToolRun tool("vorly-input", argc, argv);
    if (argc == 2 && std::string_view(argv[1]) == "keys") return printKeys();
    if (argc != 3) return usage(argv[0]);
    const std::string_view command = argv[1];
    const bool keyboard = command == "keyboardconfig";
    if (!keyboard && command != "keyconfig") return usage(argv[0]);

    // The game reads the first bytes of a key file and keeps a bounded tail
    // behind them when it writes one: no larger file is one of its key files.
    std::string failure;
    const std::optional<std::vector<std::uint8_t>> bytes =
        tool_input::read(argv[2], KeyConfigData::kFileSize + kKeptSettingsTailBytes, failure);
    if (!bytes) return tool.fail(failure);
    std::error_code error;
    const std::string_view engineName = keyboard ? KeyboardConfigBuffer::kPath : KeyConfigData::kPath;
    File copy;
    if (tool.ok() && fs::create_directory(tool.folder() / "data", error)) copy = File::createAlways(engineName);
    if (!copy || copy.write(bytes->data(), bytes->size()) != bytes->size())
        return tool.fail("cannot make a temporary folder");
    copy.close();

    KeyConfigData config;
    KeyboardConfigBuffer buffer;
    const std::int32_t result = keyboard ? LoadKeyboardConfig(buffer) : LoadKeyConfig(config);
    // The engine names the file by its place in a game folder; here it is FILE.
    for (std::string line : tool.lines()) {
        if (const std::size_t at = line.find(engineName); at != std::string::npos)
            line.replace(at, engineName.size(), argv[2]);
        tool.remark(line);
    }
    if (result != 0) return tool.fail(std::string("cannot read ") + argv[2]);
    if (keyboard) {
        printMap(buffer.keys);
        return 0;
    }
    // The name is the file's bytes: shown as text, never as raw bytes.
    std::printf("name %s\n", printableText(text::cp932ToUtf8(config.name)).c_str());
    printMap(config.map);
    std::printf("threshold %d\n", config.threshold);
    return 0;
}
