// The managers below the script runtime that the game commands reach, made as
// the process's for a bench, each with something the commands can visibly
// change: the sound manager with a music track (over ten seconds) and an
// effect track, each under a sound object, the music paused; the input object
// on the scripted keyboard with shot held, a key assigned and two words for
// the replay reader; a ranking client that writes down what it is asked; the
// texture and sprite managers holding "kept.bmp" and the purge-marked
// "temp.bmp"; the mesh manager holding two meshes.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "graphics/MeshManager.h"
#include "graphics/SpriteAllocator.h"
#include "graphics/SpriteManagerManager.h"
#include "graphics/TextureManager.h"
#include "input/DInputObject.h"
#include "network/NetworkManager.h"
#include "objects/DSoundObjectAllocator.h"
#include "objects/DSoundObjectManager.h"
#include "platform/Audio.h"
#include "platform/Input.h"
#include "support/FilledPool.h"
#include "support/GlobalObject.h"
#include "support/ScopedInstance.h"
#include "support/TestSupport.h"

// A ranking client without a connection that writes down every request, as
// "net(code:a,b,c)" and "netEx(code:a,...,h)".
class RequestLog : public NetworkManager {
public:
    RequestLog() : NetworkManager(nullptr, 0) {}
    void request(NetworkRequest::Code code, std::uint32_t a, std::uint32_t b, std::uint32_t c) override;
    void requestEx(NetworkRequest::Code code, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                   std::uint32_t e, std::uint32_t f, std::uint32_t g, std::uint32_t h) override;
    std::string text() const;

    std::vector<std::string> requests;
};

class CommandManagers {
public:
    // Writes the music track's file under `root` and makes every manager.
    explicit CommandManagers(const TempRoot& root);

    // Every manager made afresh in its starting state.
    void make();
    // What the commands can change of the managers, one "key=value" each:
    // "sound" objects/tracks/paused tracks, "levels" of the effect, music
    // and voice channels, "keysEnabled", "keyAssign3" working/stored,
    // "shotHistory" (the keyboard's), "readerWords", "requests", the
    // "textures" and "sprites" of the two names, "meshes".
    void describe(std::map<std::string, std::string>& state) const;

private:
    struct SoundPoolFilled {
        SoundPoolFilled() { DSoundObjectAllocator::instance().prefill(); }
        ~SoundPoolFilled() { DSoundObjectAllocator::instance().freeBlocks(); }
    };
    // Declared before the managers: the pools and backends outlive them.
    NullAudioBackend audio_;
    SoundPoolFilled soundPool_;
    FilledPool<SpriteAllocator> spritePool_;

public:
    ScriptedInput keyboard;

private:
    ScopedInstance<Input> installedKeyboard_{keyboard};

public:
    GlobalObject<DSoundObjectManager> sound{g_dsoundObjectManager};
    GlobalObject<DInputObject> input{g_dinputObject};
    GlobalObject<RequestLog, NetworkManager> network{g_networkManager};
    GlobalObject<TextureManager> textures{g_textureManager};
    GlobalObject<SpriteManagerManager> sprites{g_spriteManagerManager};
    GlobalObject<MeshManager> meshes{g_meshManager};
};
