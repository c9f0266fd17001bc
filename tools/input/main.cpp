// vorly-input: the keyboard table and the key configuration files.
//
//   vorly-input keys                 every mapped SDL scancode: "<scancode>\t<DIK>\t<SDL key name>"
//   vorly-input keyconfig FILE       FILE read as "data\keyconfig.dat":
//                                    "name <name>", "map <16 numbers>", "threshold <n>"
//   vorly-input keyboardconfig FILE  FILE read as "data\keyboardconfig.dat": "map <16 numbers>"
//
// The reads run as the engine runs them, from a copy of FILE in a temporary
// game folder; what the engine's log says of the file (a short file is read in
// part) follows on standard error with FILE for the engine's name of it
// (--log or -v: the whole log before it).
// Exit status: 0 after a read, 1 when FILE cannot be read, 2 on a usage error.
#include <SDL.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "input/KeyConfigData.h"
#include "platform/InputKeyTable.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "ToolLog.h"
#include "services/DebugInfo.h"
#include "shell/Peers.h"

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
    ToolLog log("vorly-input", argc, argv);
    // Every peer the engine's lower layers ask, before anything runs.
    startPeers();
    if (argc == 2 && std::string_view(argv[1]) == "keys") return printKeys();
    if (argc != 3) return usage(argv[0]);
    const std::string_view command = argv[1];
    const bool keyboard = command == "keyboardconfig";
    if (!keyboard && command != "keyconfig") return usage(argv[0]);

    std::error_code error;
    if (!log.ok() || !fs::create_directory(log.folder() / "data", error))
        return log.fail("cannot make a temporary folder");
    const fs::path copy = log.folder() / "data" / (keyboard ? "keyboardconfig.dat" : "keyconfig.dat");
    if (!fs::is_regular_file(argv[2], error) || !fs::copy_file(argv[2], copy, error))
        return log.fail(std::string("cannot read ") + argv[2]);

    KeyConfigData config;
    KeyboardConfigBuffer buffer;
    const std::int32_t result = keyboard ? LoadKeyboardConfig(buffer) : LoadKeyConfig(config);
    // The engine names the file by its place in a game folder; here it is FILE.
    const std::string_view engineName = keyboard ? KeyboardConfigBuffer::kPath : KeyConfigData::kPath;
    for (std::string line : log.lines()) {
        if (const std::size_t at = line.find(engineName); at != std::string::npos)
            line.replace(at, engineName.size(), argv[2]);
        log.remark(line);
    }
    if (result != 0) return log.fail(std::string("cannot read ") + argv[2]);
    if (keyboard) {
        printMap(buffer.keys);
        return 0;
    }
    std::printf("name %s\n", text::cp932ToUtf8(config.name).c_str());
    printMap(config.map);
    std::printf("threshold %d\n", config.threshold);
    return 0;
}
