/*
 * Builds a fixed set of sound, input, network, texture, sprite and mesh managers for command
 * tests, and reads their state back as short strings. The constructor writes a silent WAV into the
 * temporary root before make() runs, because make() loads that file by name. describe() adds a key
 * only for each manager whose get() returns one, so maps taken before and after a command show
 * which managers it touched or dropped. RequestLog records every network request as text before
 * passing it on to NetworkManager, and text() joins those records with spaces.
 */
#include "CommandManagers.h"

#include "graphics/Mesh.h"
#include "input/DInputDeviceKeyboard.h"
#include "input/VirtualButton.h"
#include "objects/DSoundObject.h"
#include "services/NamePool.h"
#include "sound/DSoundTrack.h"
#include "sound/SoundDecoder.h"

namespace {

// Joins the values with slashes: {2, 3, 1} gives "2/3/1", and an empty list gives an empty string.
std::string list(std::initializer_list<std::uint32_t> values) {
    std::string text;
    for (std::uint32_t value : values) text += (text.empty() ? "" : "/") + std::to_string(value);
    return text;
}

// A silent WAV file of 10.125 seconds (8000 Hz, 8-bit mono): long enough to
// count as music.
std::vector<std::uint8_t> musicWav() {
    // At 8000 one-byte mono samples a second, 81000 bytes last 81000 / 8000 = 10.125 seconds.
    constexpr std::uint32_t kDataBytes = 81000;
    std::vector<std::uint8_t> bytes;
    auto text = [&bytes](const char* four) { bytes.insert(bytes.end(), four, four + 4); };
    auto word = [&bytes](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    text("RIFF");
    // The RIFF size counts everything after this field: 4 bytes of "WAVE", 24 of the fmt chunk and
    // 8 of the data header make 36, plus the samples.
    word(36 + kDataBytes, 4);
    text("WAVE");
    text("fmt ");
    word(16, 4);
    word(WAVE_FORMAT_PCM, 2);
    word(1, 2);     // channels
    word(8000, 4);  // samples a second
    word(8000, 4);  // bytes a second
    word(1, 2);     // block
    word(8, 2);     // bits
    text("data");
    word(kDataBytes, 4);
    // 0x80 is the midpoint of unsigned 8-bit PCM, so every sample is silence.
    bytes.resize(bytes.size() + kDataBytes, 0x80);
    return bytes;
}

bool found(const std::shared_ptr<Texture>& texture) { return texture != nullptr; }

}  // namespace

void RequestLog::request(NetworkRequest::Code code, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    requests.push_back("net(" + std::to_string(code) + ":" + std::to_string(a) + "," + std::to_string(b) + "," +
                       std::to_string(c) + ")");
    NetworkManager::request(code, a, b, c);
}

void RequestLog::requestEx(NetworkRequest::Code code, std::uint32_t a, std::uint32_t b, std::uint32_t c,
                           std::uint32_t d, std::uint32_t e, std::uint32_t f, std::uint32_t g, std::uint32_t h) {
    std::string line = "netEx(" + std::to_string(code) + ":";
    for (std::uint32_t v : {a, b, c, d, e, f, g, h}) line += std::to_string(v) + ",";
    // Eight values always leave a trailing comma, which becomes the closing parenthesis, giving
    // for example "netEx(5:1,2,3,4,5,6,7,8)".
    line.back() = ')';
    requests.push_back(line);
    NetworkManager::requestEx(code, a, b, c, d, e, f, g, h);
}

std::string RequestLog::text() const {
    std::string joined;
    for (const std::string& request : requests) joined += (joined.empty() ? "" : " ") + request;
    return joined;
}

CommandManagers::CommandManagers(const TempRoot& root) {
    // The file has to exist before make(), whose sound manager loads it by name.
    root.writeFile("sound/music.wav", musicWav());
    make();
}

void CommandManagers::make() {
    DSoundObjectManager& s = sound.make();
    DSoundObject* music = s.createObject();
    s.loadSound("music.wav", kSoundKindWav, music);
    // The music track starts paused, which the paused count in describe() reflects.
    music->getTrack()->pause();
    DSoundObject* effect = s.createObject();
    effect->setTrack(s.createDirectTrack(kSoundKindWav));
    for (std::int32_t channel : {kSoundChannelEffects, kSoundChannelMusic, kSoundChannelVoice})
        s.setVolumeLevel(1, channel);

    DInputObject& keys = input.make();
    keys.init();
    keys.setEnabled(2);
    keys.setKeyAssign(3, 9);
    keyboard.setKey(kDikZ, true);
    keys.pollDevice(0);
    const std::uint8_t words[] = {0x00, 0x10, 0x00, 0x10};
    keys.loadRecordedWords(words, sizeof words);

    network.make();

    // Each name a texture and a sprite manager on it.
    TextureManager& t = textures.make();
    SpriteManagerManager& sp = sprites.make();
    for (const char* name : {"kept.bmp", "temp.bmp"}) {
        t.createNamed(internName(name));
        sp.findOrCreate(name);
    }
    // Only temp.bmp carries the purge flag, so the two textures can be told apart after a purge.
    t.setFlags(internName("temp.bmp"), TextureManager::kPurgeFlag);

    MeshManager& m = meshes.make();
    m.create();
    m.create();
}

void CommandManagers::describe(std::map<std::string, std::string>& state) const {
    if (DSoundObjectManager* s = sound.get()) {
        std::uint32_t paused = 0;
        for (DSoundTrack* track : s->getSoundManager()->getTracks()) paused += track->isPaused();
        // Objects, tracks and paused tracks, in that order; each isPaused() result adds 0 or 1.
        state["sound"] = list({s->getObjectCount(), s->getTrackCount(), paused});
        state["levels"] = list({static_cast<std::uint32_t>(s->getVolumeLevel(kSoundChannelEffects)),
                                static_cast<std::uint32_t>(s->getVolumeLevel(kSoundChannelMusic)),
                                static_cast<std::uint32_t>(s->getVolumeLevel(kSoundChannelVoice))});
    }
    if (DInputObject* keys = input.get()) {
        state["keysEnabled"] = std::to_string(keys->isEnabled());
        // Two numbers joined by a slash: the assignment of key 3 and the stored map entry 7.
        state["keyAssign3"] = std::to_string(keys->getKeyAssign(3)) + "/" + std::to_string(keys->getStoredMap(7));
        state["shotHistory"] = std::to_string(keys->getDeviceButtonFrame(0, kButton0));
        state["readerWords"] = std::to_string(keys->getReplayReader()->getRemainingWords());
    }
    if (RequestLog* log = network.get()) state["requests"] = std::to_string(log->requests.size());
    if (TextureManager* t = textures.get())
        state["textures"] = list({found(t->findByName("kept.bmp")), found(t->findByName("temp.bmp"))});
    if (SpriteManagerManager* sp = sprites.get())
        state["sprites"] = list({sp->findByTexture(internName("kept.bmp")) != nullptr,
                                 sp->findByTexture(internName("temp.bmp")) != nullptr});
    if (MeshManager* m = meshes.get()) state["meshes"] = std::to_string(m->size());
}
