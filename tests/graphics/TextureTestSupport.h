// Texture suites' fixture: the recording device of GfxTest, a 640 x 480
// device, and a "texture" archive packed from files the test writes; with a
// texture manager, and with the sprite managers over it.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "support/FilledPool.h"
#include "graphics/GfxTestSupport.h"
#include "graphics/ImageFiles.h"
#include "graphics/SpriteAllocator.h"
#include "graphics/SpriteManagerManager.h"
#include "graphics/TextureManager.h"
#include "platform/gfx/PngWriter.h"
#include "services/ArchiveManager.h"

class TextureTest : public GfxTest {
protected:
    TextureTest() { created(); }
    // Packs the files into the game folder's "texture" archive.
    void pack(const std::vector<std::pair<std::string, FileBytes>>& entries) {
        for (const auto& [name, bytes] : entries) log.root().writeFile("texture/" + name, bytes);
        archive.make();
        ASSERT_EQ(archive->buildTextureArchive("texture"), S_OK);
        archive->loadIndex("texture");
    }
    // Level 0 of a device texture as A8R8G8B8.
    static std::vector<std::uint32_t> pixels(GfxTexture* texture, std::uint32_t* width = nullptr) {
        std::vector<std::uint32_t> argb;
        std::uint32_t w = 0, h = 0;
        EXPECT_EQ(readTextureLevel(texture, 0, argb, w, h), D3D_OK);
        if (width) *width = w;
        return argb;
    }
    // The log lines written since the fixture began that follow the first
    // line containing `from`.
    std::vector<std::string> linesFrom(const std::string& from) const {
        std::vector<std::string> lines = log.logLines(), out;
        bool on = false;
        for (const std::string& line : lines) {
            if (!on && line.find(from) != std::string::npos) on = true;
            if (on) out.push_back(line);
        }
        return out;
    }

    GlobalObject<ArchiveManager> archive{g_archiveManager};
};

// TextureTest with a texture manager as the process's g_textureManager.
class GlobalTexturesTest : public TextureTest {
protected:
    TextureManager textures;
    ScopedGlobal<TextureManager*> texturesGlobal{g_textureManager, &textures};
};

// GlobalTexturesTest with the sprite pool filled; sprites.make() makes the
// sprite managers over the textures.
class SpriteTextureTest : public GlobalTexturesTest {
protected:
    FilledPool<SpriteAllocator> spriteBlocks;
    GlobalObject<SpriteManagerManager> sprites{g_spriteManagerManager};
};
