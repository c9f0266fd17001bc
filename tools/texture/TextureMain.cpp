// vorly-texture: textures as the engine makes them, on the device start-up
// makes (640 x 480 in a window; headless with SDL_VIDEODRIVER=offscreen).
//
//   vorly-texture info GAME NAME...   per name: NAME WIDTH HEIGHT FORMAT FILEFORMAT LEVELS
//   vorly-texture png GAME NAME OUT.png
//   vorly-texture text OUT.png WIDTH HEIGHT FONTSIZE TEXTFILE [RRGGBB] [--system-type N]
//   (--log or -v anywhere: the debug log's lines on standard error)
//
// GAME is a game folder whose "texture" archive holds the pictures; NAME is
// an entry name (UTF-8 here, cp932 in the archive). info prints the image
// info in decimal; png writes level 0 as 8-bit RGBA (alpha 255 for formats
// without alpha); text draws the file's cp932 bytes into an A8R8G8B8 texture
// of that size (the text box), all at once. Standard output carries info's
// lines alone; a failure ends with one line on standard error that names it.
// A name missing from the archive ends the run as it ends the game, its log
// line the failure's; a GAME that is no folder, a texture archive that is
// missing or damaged, and a TEXTFILE that is no file or larger than 64 KiB
// are refused first, naming the file and why. Exit status: 0, 1 when a load or a write fails, 2 on a
// usage error.
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "graphics/D3DObject.h"
#include "graphics/Texture.h"
#include "graphics/TextureManager.h"
#include "platform/Path.h"
#include "platform/PlatformSet.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "platform/gfx/PngWriter.h"
#include "services/ArchiveManager.h"
#include "services/DebugInfo.h"
#include "services/Managers.h"
#include "services/SystemInfo.h"
#include "shell/ReleaseAll.h"
#include "ToolArchive.h"
#include "ToolInput.h"
#include "ToolOutput.h"
#include "ToolRun.h"

namespace fs = std::filesystem;

namespace {
int usage() {
    std::fprintf(stderr,
                 "usage: vorly-texture info GAME NAME...\n"
                 "       vorly-texture png GAME NAME OUT.png\n"
                 "       vorly-texture text OUT.png WIDTH HEIGHT FONTSIZE TEXTFILE [RRGGBB] [--system-type N]\n"
                 "       --log (or -v): the debug log on standard error\n");
    return 2;
}

bool parseNumber(const char* text, long& out, int base = 10) {
    char* end = nullptr;
    out = std::strtol(text, &end, base);
    return end && *end == 0 && end != text;
}

int writePng(GfxTexture* texture, const std::string& path, ToolRun& tool) {
    std::vector<std::uint32_t> argb;
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> png;
    if (FAILED(readTextureLevel(texture, 0, argb, width, height)) || !encodePngRgba(width, height, argb.data(), png))
        return tool.fail("cannot read the texture back");
    const std::string written = tool_output::write(path, png.data(), png.size());
    return written.empty() ? 0 : tool.fail(written);
}

int runInfoOrPng(bool png, const std::vector<std::string>& names, const std::string& out, ToolRun& tool) {
    g_archiveManager = new ArchiveManager();
    g_archiveManager->loadIndex("texture");
    g_textureManager = new TextureManager();
    int status = 0;
    for (const std::string& name : names) {
        auto texture = g_textureManager->loadTexture(text::utf8ToCp932(name));
        if (!texture) {
            status = tool.fail(name + " cannot be made into a texture");
            continue;
        }
        const D3DXIMAGE_INFO& info = texture->getImageInfo();
        if (png) {
            if (writePng(texture->getD3DTexture(), out, tool) != 0) status = 1;
        } else {
            std::printf("%s %u %u %u %u %u\n", name.c_str(), info.Width, info.Height, unsigned(info.Format),
                        unsigned(info.ImageFileFormat), info.MipLevels);
        }
    }
    return status;
}

// The text of a text box is a script's string: no larger file is one.
constexpr std::uint64_t kMostTextBytes = 64u << 10;

int runText(const std::string& out, std::uint32_t width, std::uint32_t height, std::int32_t fontSize,
            const std::string& textFile, std::string bytes, std::uint32_t colour, ToolRun& tool) {
    // A text file's last line end is not part of the text.
    while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) bytes.pop_back();
    Texture texture;
    if (FAILED(texture.createEmpty(width, height, D3DFMT_A8R8G8B8))) return tool.fail("cannot make the text texture");
    texture.setTextBoxSize(width, height);
    texture.setFontSize(fontSize);
    texture.setFontColor(colour);
    if (FAILED(texture.setString(bytes))) return tool.fail("cannot draw the text of " + textFile);
    texture.setStringWait(0);
    texture.updateText();
    return writePng(texture.getD3DTexture(), out, tool);
}
}  // namespace

int main(int argc, char** argv) {
    // The archive's fatal exit ends the process from this thread.
    ToolRun tool("vorly-texture", argc, argv);
    if (argc < 2) return usage();
    const std::string mode = argv[1];
    std::vector<std::string> args(argv + 2, argv + argc);
    std::uint32_t systemType = 0;
    if (mode == "text") {
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (args[i] == "--system-type") {
                long n = 0;
                if (i + 1 >= args.size() || !parseNumber(args[i + 1].c_str(), n)) return usage();
                systemType = std::uint32_t(n);
                args.erase(args.begin() + long(i), args.begin() + long(i) + 2);
                break;
            }
        }
        if (args.size() != 5 && args.size() != 6) return usage();
    } else if (mode == "info") {
        if (args.size() < 2) return usage();
    } else if (mode == "png") {
        if (args.size() != 3) return usage();
    } else {
        return usage();
    }

    if (!tool.ok()) return tool.fail(tool.folderFailure());
    // The text file is read before a window or a device is made for it.
    std::string text;
    if (mode == "text") {
        std::string failure;
        const std::optional<std::vector<std::uint8_t>> read = tool_input::read(args[4], kMostTextBytes, failure);
        if (!read) return tool.fail(failure);
        text.assign(read->begin(), read->end());
    } else {
        // A game folder that is not one, or a texture archive that is
        // missing or damaged, would end the run as a missing picture.
        if (const std::string refusal = tool_input::folderRefusal(args[0]); !refusal.empty()) return tool.fail(refusal);
        Path::setRoot(fs::absolute(args[0]));
        if (const std::string refusal = archiveRefusal("texture", args[0] + "/texture"); !refusal.empty())
            return tool.fail(refusal);
    }

    // Nothing here reads the quit message: a signal ends the tool.
    SdlWindow::leaveSignalsToProcess();
    PlatformSet platform("sdl");
    SdlWindow::initEvents();
    if (!platform.window()->create("vorly-texture", 0, 0, 640, 480, nullptr)) return tool.fail("no window");
    // The configuration record writes its settings file when released: only
    // the text mode, which reads no archive, makes one (for the system type),
    // and the release runs with the log's folder as the root.
    if (mode == "text") {
        g_systemInfo = new SystemInfo();
        g_systemInfo->setSystemType(systemType);
    }
    g_d3dObject = new D3DObject();
    if (FAILED(g_d3dObject->initDirect3D()) || FAILED(g_d3dObject->initDevice(640, 480, 60, 1, 0, 0, 1))) {
        Path::setRoot(tool.folder());
        releaseAll();
        return tool.fail("no device");
    }
    g_d3dObject->setVirtualScreenSize(640, 480);

    int status;
    if (mode == "text") {
        long width = 0, height = 0, size = 0, colour = 0xFFFFFF;
        if (!parseNumber(args[1].c_str(), width) || !parseNumber(args[2].c_str(), height) ||
            !parseNumber(args[3].c_str(), size) || (args.size() == 6 && !parseNumber(args[5].c_str(), colour, 16)) ||
            width <= 0 || height <= 0) {
            Path::setRoot(tool.folder());
            releaseAll();
            return usage();
        }
        status = runText(args[0], std::uint32_t(width), std::uint32_t(height), std::int32_t(size), args[4],
                         std::move(text), std::uint32_t(colour) & 0xFFFFFF, tool);
    } else {
        status = runInfoOrPng(mode == "png", std::vector<std::string>(args.begin() + 1, args.end() - (mode == "png")),
                              mode == "png" ? args.back() : std::string(), tool);
    }
    Path::setRoot(tool.folder());
    releaseAll();
    return tool.finish(status);
}
