// The runtime bench with a device: a test window, the recording graphics
// backend with a 640 x 480 device (virtual screen alike) as g_d3dObject, box
// glyphs for text; `run` executes a script body on a fresh object.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "RuntimeTestSupport.h"
#include "graphics/D3DObject.h"
#include "graphics/SpriteAllocator.h"
#include "graphics/SpriteManagerManager.h"
#include "graphics/TextureManager.h"
#include "platform/Glyph.h"
#include "platform/Window.h"
#include "platform/gfx/RecordingDevice.h"
#include "services/ArchiveManager.h"
#include "support/FilledPool.h"
#include "support/RecordingDeviceObject.h"
#include "support/ScopedInstance.h"

class DeviceRuntimeBench : public RuntimeBench {
protected:
    DeviceRuntimeBench() { openRecordingDeviceObject(window, d3d, d3dGlobal_); }
    ~DeviceRuntimeBench() override { endDevice(); }

    // Runs `body` as the children of "top" (then an endless wait) on a fresh
    // object for n frames; `before` prepares the object before its first.
    BulletObject* run(const std::string& body, int n = 1, const std::function<void(BulletObject&)>& before = {},
                      const std::string& definitions = "") {
        trace_.clear();
        frame_ = 0;
        manager().clearAll();
        load(R"(<action label="top">)" + body + "<wait>-1</wait></action>" + definitions);
        BulletObject* object = spawn("top");
        traceRuntime(object->getMainRuntime());
        if (before) before(*object);
        frames(n);
        return object;
    }
    void setGlobal(const char* name, float value) { g_gameInfo->setGlobalVar(internName(name), value); }
    // Ends the device object, its global put back first.
    void endDevice() {
        d3dGlobal_.reset();
        d3d.reset();
    }

    TestWindow window;
    RecordingBackend gfx;
    BoxGlyphSystem glyphs;
    ScopedInstance<Window> installedWindow{window};
    ScopedInstance<GlyphSystem> installedGlyphs{glyphs};
    std::unique_ptr<D3DObject> d3d;

private:
    std::optional<ScopedGlobal<D3DObject*>> d3dGlobal_;
};

// The device bench with an archive manager and a texture manager as the
// process's; the bench writes and indexes the archives it reads.
class PictureRuntimeBench : public DeviceRuntimeBench {
protected:
    ArchiveManager archives;
    std::unique_ptr<TextureManager> textures = std::make_unique<TextureManager>();

private:
    ScopedGlobal<ArchiveManager*> archivesGlobal_{g_archiveManager, &archives};
    ScopedGlobal<TextureManager*> texturesGlobal_{g_textureManager, textures.get()};
};

// The sprite pool filled and a sprite manager set made on it, set as the
// process's g_spriteManagerManager for the life of the holder. The pointer is
// put back and the managers gone before the pool's blocks are freed.
class SpritesInPlace {
public:
    SpriteManagerManager* operator->() { return &managers_; }

private:
    FilledPool<SpriteAllocator> pool_;
    SpriteManagerManager managers_;
    ScopedGlobal<SpriteManagerManager*> global_{g_spriteManagerManager, &managers_};
};
