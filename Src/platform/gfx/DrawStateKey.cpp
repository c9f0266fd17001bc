/*
 * Turns the device state at a draw or clear into a comparable key, writes it as one line of text
 * and reads such lines back. ofDraw and ofClear copy from a DeviceState only what the drawing code
 * depends on. text() writes only the states that differ from defaults(), and parse() starts from
 * those same defaults, so a line read back compares equal to the key it came from. Uniform states
 * stay 0 in both directions and clears carry no states at all. parseDrawStateList and
 * drawStateListText apply the same steps to whole lists, ordering and deduplicating with
 * operator<=>.
 */
#include "platform/gfx/DrawStateKey.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <set>

namespace {

// Zero is not a power of two but 1 is, so a side of one texel counts as a power of two.
bool isPow2(std::uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

// The texture-stage states that are values, not choices: the bump-mapping
// matrix and its luminance scale and offset, and the stage's constant colour.
bool isUniformStageState(std::uint32_t state) {
    switch (state) {
    case D3DTSS_BUMPENVMAT00:
    case D3DTSS_BUMPENVMAT01:
    case D3DTSS_BUMPENVMAT10:
    case D3DTSS_BUMPENVMAT11:
    case D3DTSS_BUMPENVLSCALE:
    case D3DTSS_BUMPENVLOFFSET:
    case D3DTSS_CONSTANT:
        return true;
    default:
        return false;
    }
}

// A null texture, or one whose level 0 cannot be described, gives the default class. Its
// D3DFMT_UNKNOWN format means no texture.
DrawTextureClass textureClass(GfxTexture* texture) {
    DrawTextureClass c;
    D3DSURFACE_DESC desc;
    if (!texture || texture->getLevelDesc(0, &desc) != D3D_OK) return c;
    c.format = desc.Format;
    c.renderTarget = (desc.Usage & D3DUSAGE_RENDERTARGET) != 0;
    c.widthPow2 = isPow2(desc.Width);
    c.heightPow2 = isPow2(desc.Height);
    c.mipmapped = texture->getLevelCount() > 1;
    return c;
}

D3DFORMAT surfaceFormat(const GfxRef<GfxSurface>& surface) {
    D3DSURFACE_DESC desc;
    // A missing surface gives D3DFMT_UNKNOWN, which the key and its text use for "no depth
    // surface".
    if (!surface || surface.get()->getDesc(&desc) != D3D_OK) return D3DFMT_UNKNOWN;
    return desc.Format;
}

// Direct3D's defaults, from which a line keeps only the differences.
const DeviceState& defaults() {
    // Built once on first use, so every text() and parse() works against the same state and the
    // written differences match the filled-in defaults.
    static const DeviceState state = [] {
        DeviceState s;
        s.setDefaults(false);
        return s;
    }();
    return state;
}

// These are the words that open a line. text() and parse() both read this table, so they always
// agree on spelling.
constexpr struct {
    DrawStateKey::Call call;
    const char* word;
} kCallWords[] = {
    {DrawStateKey::Call::clear, "clear"},
    {DrawStateKey::Call::userVertices, "user"},
    {DrawStateKey::Call::vertexBuffer, "buffer"},
    {DrawStateKey::Call::indices16, "index16"},
    {DrawStateKey::Call::indices32, "index32"},
};

std::string hexText(std::uint32_t value) {
    char buffer[16];
    // Writes lowercase hex digits without a prefix; 16 bytes hold the eight digits a 32-bit value
    // can need.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, 16).ptr;
    return std::string(buffer, end);
}

std::optional<std::uint32_t> number(std::string_view text, int base) {
    std::uint32_t value = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The whole text must be a number. from_chars takes no sign or spaces, so trailing characters
    // such as the 'x' of "0x1" fail the end check. Values over 32 bits fail with
    // result_out_of_range.
    if (text.empty() || failure != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// "0" or "1".
std::optional<bool> flag(std::string_view text) {
    if (text == "0") return false;
    if (text == "1") return true;
    return std::nullopt;
}

// Always gives at least one part and keeps empty ones. "a//b" gives "a", "", "b", and a text
// ending in the separator gives an empty last part.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        const std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

// The value of a "name=value" word, or nullopt when the word is not that name's.
std::optional<std::string_view> valueOf(std::string_view word, std::string_view name) {
    // For the name "target", "target=22" gives "22", while "targets=22" and "target" give nullopt.
    // "target=" gives an empty value, which number() then refuses.
    if (word.size() <= name.size() || word.substr(0, name.size()) != name || word[name.size()] != '=')
        return std::nullopt;
    return word.substr(name.size() + 1);
}

bool parseTexture(std::string_view text, DrawTextureClass& texture) {
    // Cleared first so that a failed parse leaves no texture behind.
    texture = {};
    if (text == "none") return true;
    const std::vector<std::string_view> parts = split(text, '/');
    // "21/0110" splits into the format and four one-character flags, in the order text() writes
    // them: render target, width power of two, height power of two, mipmapped.
    if (parts.size() != 2 || parts[1].size() != 4) return false;
    const std::optional<std::uint32_t> format = number(parts[0], 10);
    // Format 0 is refused because "none" is the only spelling of no texture. A second spelling
    // could set flags on an unknown format and give a key that differs from none.
    if (!format || *format == D3DFMT_UNKNOWN) return false;
    bool bits[4];
    for (int i = 0; i < 4; ++i) {
        const std::optional<bool> bit = flag(parts[1].substr(std::size_t(i), 1));
        if (!bit) return false;
        bits[i] = *bit;
    }
    texture = {D3DFORMAT(*format), bits[0], bits[1], bits[2], bits[3]};
    return true;
}

bool parseLight(std::string_view text, DrawStateKey& key) {
    const std::vector<std::string_view> parts = split(text, '/');
    if (parts.size() != 4) return false;
    // The fields come in text()'s order: set, enabled, type in hex, direction. For example,
    // "1/1/3/1".
    const std::optional<bool> set = flag(parts[0]), enabled = flag(parts[1]), direction = flag(parts[3]);
    const std::optional<std::uint32_t> type = number(parts[2], 16);
    if (!set || !enabled || !direction || !type) return false;
    // A light never set is neither enabled nor of a kind.
    if (!*set && (*enabled || *direction || *type != 0)) return false;
    key.lightSet = *set;
    key.lightEnabled = *enabled;
    key.lightType = *type;
    key.lightDirection = *direction;
    return true;
}

// "r<state>=<value>", "t<state>=<value>" or "s<state>=<value>" (hex).
bool parseState(std::string_view word, DrawStateKey& key, std::string& error) {
    const std::size_t equals = word.find('=');
    // The shortest state word has four characters, such as "r7=0".
    if (word.size() < 4 || equals == std::string_view::npos) {
        error = "not a state: " + std::string(word);
        return false;
    }
    // Both the state number between the letter and '=' and the value are hex, so "r1b=1" sets
    // render state 0x1b to 1.
    const std::optional<std::uint32_t> state = number(word.substr(1, equals - 1), 16);
    const std::optional<std::uint32_t> value = number(word.substr(equals + 1), 16);
    if (!state || !value) {
        error = "not a state: " + std::string(word);
        return false;
    }
    std::uint32_t* slot = nullptr;
    // Uniform states and numbers past the arrays have no slot. A line naming them is refused
    // rather than storing a value text() would never write.
    if (word[0] == 'r' && *state < kRenderStateCount && !isUniformRenderState(*state))
        slot = &key.renderStates[*state];
    else if (word[0] == 't' && *state < kTextureStageStateCount && !isUniformStageState(*state))
        slot = &key.stageStates[*state];
    else if (word[0] == 's' && *state < kSamplerStateCount)
        slot = &key.samplerStates[*state];
    if (!slot) {
        error = "no such state: " + std::string(word);
        return false;
    }
    *slot = *value;
    return true;
}

}  // namespace

bool isUniformRenderState(std::uint32_t state) {
    switch (state) {
    case D3DRS_ALPHAREF:
    case D3DRS_FOGCOLOR:
    case D3DRS_FOGSTART:
    case D3DRS_FOGEND:
    case D3DRS_FOGDENSITY:
    case D3DRS_STENCILREF:
    case D3DRS_TEXTUREFACTOR:
    case D3DRS_AMBIENT:
        return true;
    default:
        return false;
    }
}

// Only texture 0, stage 0, sampler 0 and light 0 are read. The uniform render and stage states
// stay 0, so two draws that differ only in those values give equal keys.
DrawStateKey DrawStateKey::ofDraw(const DeviceState& state, Call call, D3DPRIMITIVETYPE primitive) {
    DrawStateKey key;
    key.call = call;
    key.primitive = primitive;
    key.fvf = state.fvf;
    key.target = surfaceFormat(state.renderTarget);
    key.depth = surfaceFormat(state.depthStencil);
    key.texture = textureClass(state.textures[0].get());
    // A light never set has no kind.
    if (state.lightSet[0]) {
        const D3DLIGHT9& light = state.lights[0];
        key.lightSet = true;
        key.lightEnabled = state.lightEnabled[0];
        key.lightType = light.Type;
        const D3DVECTOR& d = light.Direction;
        // Only whether the direction is zero is kept, not the direction itself.
        key.lightDirection = d.x != 0.0f || d.y != 0.0f || d.z != 0.0f;
    }
    for (std::uint32_t s = 0; s < kRenderStateCount; ++s)
        if (!isUniformRenderState(s)) key.renderStates[s] = state.renderStates[s];
    for (std::uint32_t s = 0; s < kTextureStageStateCount; ++s)
        if (!isUniformStageState(s)) key.stageStates[s] = state.stageStates[0][s];
    key.samplerStates = state.samplerStates[0];
    return key;
}

DrawStateKey DrawStateKey::ofClear(const DeviceState& state, std::uint32_t flags, bool partial) {
    DrawStateKey key;
    key.call = Call::clear;
    // A clear reuses primitive for its D3DCLEAR_* flags. fvf, texture, light and all states keep
    // their zero defaults.
    key.primitive = flags;
    key.partial = partial;
    key.target = surfaceFormat(state.renderTarget);
    key.depth = surfaceFormat(state.depthStencil);
    return key;
}

std::string DrawStateKey::text() const {
    std::string line;
    for (const auto& each : kCallWords)
        if (each.call == call) line = each.word;
    if (isClear()) {
        // Clear flags are written in hex, while a draw's primitive type is written in decimal.
        line += " " + hexText(primitive) + (partial ? " part" : " whole");
    } else {
        line += " " + std::to_string(primitive) + " fvf=" + hexText(fvf);
    }
    line += " target=" + std::to_string(target) + " depth=" + std::to_string(depth);
    if (isClear()) return line;
    line += " texture=";
    if (texture.format == D3DFMT_UNKNOWN) {
        line += "none";
    } else {
        line += std::to_string(texture.format) + "/";
        for (bool bit : {texture.renderTarget, texture.widthPow2, texture.heightPow2, texture.mipmapped})
            line += bit ? '1' : '0';
    }
    line += std::string(" light=") + (lightSet ? "1/" : "0/") + (lightEnabled ? "1/" : "0/") + hexText(lightType) +
            (lightDirection ? "/1" : "/0");
    // Only differences from defaults() are written. This keeps lines short and lets parse()
    // rebuild the rest from the same state.
    const DeviceState& base = defaults();
    for (std::uint32_t s = 0; s < kRenderStateCount; ++s)
        if (!isUniformRenderState(s) && renderStates[s] != base.renderStates[s])
            line += " r" + hexText(s) + "=" + hexText(renderStates[s]);
    for (std::uint32_t s = 0; s < kTextureStageStateCount; ++s)
        if (!isUniformStageState(s) && stageStates[s] != base.stageStates[0][s])
            line += " t" + hexText(s) + "=" + hexText(stageStates[s]);
    for (std::uint32_t s = 0; s < kSamplerStateCount; ++s)
        if (samplerStates[s] != base.samplerStates[0][s])
            line += " s" + hexText(s) + "=" + hexText(samplerStates[s]);
    return line;
}

bool DrawStateKey::parse(std::string_view line, DrawStateKey& key, std::string& error) {
    std::vector<std::string_view> words;
    for (std::string_view word : split(line, ' '))
        if (!word.empty()) words.push_back(word);
    key = DrawStateKey{};
    // An empty line or an unknown first word matches no entry.
    const auto call = std::find_if(std::begin(kCallWords), std::end(kCallWords),
                                   [&](const auto& each) { return !words.empty() && words[0] == each.word; });
    if (call == std::end(kCallWords)) {
        error = "no call word (clear, user, buffer, index16, index32)";
        return false;
    }
    key.call = call->call;
    // A clear line is exactly call, flags, part|whole, target and depth. A draw line has call,
    // primitive, fvf, target, depth, texture and light, then any number of state words.
    const std::size_t fixed = key.isClear() ? 5 : 7;
    if (words.size() < fixed || (key.isClear() && words.size() != fixed)) {
        error = "expected " + std::string(key.isClear() ? "5 words" : "at least 7 words");
        return false;
    }
    const std::optional<std::string_view> target = valueOf(words[3], "target");
    const std::optional<std::string_view> depth = valueOf(words[4], "depth");
    const std::optional<std::uint32_t> targetFormat = target ? number(*target, 10) : std::nullopt;
    const std::optional<std::uint32_t> depthFormat = depth ? number(*depth, 10) : std::nullopt;
    if (!targetFormat || !depthFormat) {
        error = "expected target=<format> depth=<format>";
        return false;
    }
    key.target = D3DFORMAT(*targetFormat);
    key.depth = D3DFORMAT(*depthFormat);
    if (key.isClear()) {
        const std::optional<std::uint32_t> flags = number(words[1], 16);
        // The flags must be non-zero and use only the target, depth and stencil bits.
        if (!flags || *flags == 0 || (*flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) ||
            (words[2] != "part" && words[2] != "whole")) {
            error = "expected clear <flags> part|whole";
            return false;
        }
        key.primitive = *flags;
        key.partial = words[2] == "part";
        return true;
    }
    const std::optional<std::uint32_t> primitive = number(words[1], 10);
    const std::optional<std::string_view> fvfText = valueOf(words[2], "fvf");
    const std::optional<std::uint32_t> fvf = fvfText ? number(*fvfText, 16) : std::nullopt;
    // The primitive must be a D3DPRIMITIVETYPE value from point list to triangle fan.
    if (!primitive || *primitive < D3DPT_POINTLIST || *primitive > D3DPT_TRIANGLEFAN || !fvf) {
        error = "expected <primitive 1-6> fvf=<hex>";
        return false;
    }
    key.primitive = *primitive;
    key.fvf = *fvf;
    const std::optional<std::string_view> texture = valueOf(words[5], "texture");
    if (!texture || !parseTexture(*texture, key.texture)) {
        error = "expected texture=none or texture=<format>/<4 bits>";
        return false;
    }
    const std::optional<std::string_view> light = valueOf(words[6], "light");
    if (!light || !parseLight(*light, key)) {
        error = "expected light=<set>/<enabled>/<type>/<direction>";
        return false;
    }
    const DeviceState& base = defaults();
    // States are filled from the same defaults text() compares against, so the states a line omits
    // get exactly the values text() left out. The state words then overwrite them one by one, and
    // for a repeated state the last word wins.
    for (std::uint32_t s = 0; s < kRenderStateCount; ++s)
        if (!isUniformRenderState(s)) key.renderStates[s] = base.renderStates[s];
    for (std::uint32_t s = 0; s < kTextureStageStateCount; ++s)
        if (!isUniformStageState(s)) key.stageStates[s] = base.stageStates[0][s];
    key.samplerStates = base.samplerStates[0];
    for (std::size_t i = fixed; i < words.size(); ++i)
        if (!parseState(words[i], key, error)) return false;
    return true;
}

std::vector<DrawStateKey> parseDrawStateList(std::string_view text, std::vector<std::string>& errors) {
    std::vector<DrawStateKey> keys;
    std::set<DrawStateKey> seen;
    std::size_t number = 0;
    for (std::string_view line : split(text, '\n')) {
        ++number;
        // number counts every line, including blank and comment lines, so error numbers match the
        // file's own lines.
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        // Stripping a trailing '\r' lets files with CRLF line ends parse.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
        DrawStateKey key;
        std::string error;
        if (!DrawStateKey::parse(line, key, error)) {
            errors.push_back("line " + std::to_string(number) + ": " + error);
            continue;
        }
        // The first occurrence of a key keeps its place; later equal lines are dropped without an
        // error.
        if (seen.insert(key).second) keys.push_back(key);
    }
    return keys;
}

// The keys are taken by value, so sorting and removing duplicates leave the caller's vector
// unchanged. The output follows operator<=>'s order, not the order of the text.
std::string drawStateListText(std::vector<DrawStateKey> keys) {
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::string text;
    for (const DrawStateKey& key : keys) text += key.text() + "\n";
    return text;
}
