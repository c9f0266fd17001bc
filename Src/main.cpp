// The process entry: `sorvanthe [game folder]`. The folder (default: the
// current one) becomes the root of every relative path the engine uses.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/Path.h"
#include "platform/PlatformSet.h"
#include "platform/Window.h"
#include "services/FatalExit.h"
#include "shell/FrameCaptureSettings.h"
#include "shell/WinMain.h"

int main(int argc, char** argv) {
    // The heap and the game's backends before anything else.
    std::string refusal;
    if (!startProcess("sdl", refusal)) {
        std::fprintf(stderr, "%s: %s\n", argv[0], refusal.c_str());
        return 1;
    }
    if (argc > 2) {
        std::fprintf(stderr, "usage: %s [game folder]\n", argv[0]);
        return 1;
    }
    // Failure lines start with the program's name, as the fatal exit's do.
    const std::string program = std::filesystem::path(argv[0]).filename().string();
    std::error_code unknown;  // a start folder since removed: relative folders then stay relative
    noteStartFolder(std::filesystem::current_path(unknown));
    if (argc == 2 && chdir(argv[1]) != 0) {
        const int error = errno;
        std::fprintf(stderr, "%s: cannot enter the game folder %s: %s\n", program.c_str(), argv[1],
                     std::strerror(error));
        return 1;
    }
    Path::setRoot(std::filesystem::current_path());
    // A player at a terminal learns why the game ended, even when the game
    // folder cannot hold its log.
    echoFatalExitCause(program);

    SdlWindow::initEvents();
    return WinMain(1);
}
