// Draw-state keys: what the recording device keeps of each draw and clear,
// their text lines and the list file's reading.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Window.h"
#include "platform/gfx/DrawStateKey.h"
#include "platform/gfx/GfxAdapter.h"
#include "platform/gfx/RecordingDevice.h"
#include "support/WindowedParameters.h"

namespace {

// A recording device of 640 x 480 A8R8G8B8 with a D16 depth buffer, keeping
// the draw states of its draws.
class DrawStateKeys : public ::testing::Test {
protected:
    void SetUp() override {
        backend.keepDrawStates = true;
        adapter = GfxRef<GfxAdapter>::adopt(GfxAdapter::create(D3D_SDK_VERSION));
        ASSERT_TRUE(adapter);
        ASSERT_EQ(createWindowedDevice(*adapter.get(), window, device), D3D_OK);
        ASSERT_EQ(device->beginScene(), D3D_OK);
    }

    GfxRef<GfxTexture> texture(std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                               std::uint32_t usage = 0) {
        GfxRef<GfxTexture> made;
        EXPECT_EQ(device->createTexture(width, height, levels, usage, D3DFMT_A8R8G8B8,
                                        usage ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED, made.put()),
                  D3D_OK);
        return made;
    }

    // One pre-transformed triangle from memory.
    void drawTriangle() {
        const float vertices[3][7] = {};
        device->setFVF(0x144);
        ASSERT_EQ(device->drawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, 28), D3D_OK);
    }

    // The keys kept so far, as text lines.
    std::vector<std::string> lines() const {
        std::vector<std::string> texts;
        for (const DrawStateKey& key : backend.drawStates()) texts.push_back(key.text());
        return texts;
    }

    RecordingBackend backend;
    TestWindow window;
    GfxRef<GfxAdapter> adapter;
    GfxRef<GfxDevice> device;
};

}  // namespace

// A sprite draw's key in text: the call, primitive and vertex format, the
// target's, depth surface's and texture's formats and classes, light 0, and
// the states that differ from Direct3D's defaults (ZENABLE is on with the
// automatic depth buffer).
TEST_F(DrawStateKeys, ASpriteDrawReadsAsItsStates) {
    GfxRef<GfxTexture> sprite = texture(64, 32, 1);
    device->setTexture(0, sprite.get());
    device->setRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->setRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device->setSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    drawTriangle();
    EXPECT_EQ(lines(), std::vector<std::string>{
                           "user 4 fvf=144 target=21 depth=80 texture=21/0110 light=0/0/0/0 r7=1 r14=2 r1b=1 s5=2"});
}

// Values that reach the shaders only as uniforms make no new key; every
// other state, the texture's class and the call do.
TEST_F(DrawStateKeys, UniformValuesShareAKeyAndEverythingElseSplitsIt) {
    drawTriangle();
    const std::pair<D3DRENDERSTATETYPE, std::uint32_t> uniforms[] = {
        {D3DRS_FOGSTART, 0x40000000}, {D3DRS_FOGEND, 0x41000000}, {D3DRS_FOGCOLOR, 0xFF102030},
        {D3DRS_TEXTUREFACTOR, 0x80808080}, {D3DRS_ALPHAREF, 0x40}, {D3DRS_AMBIENT, 0xFF404040},
        {D3DRS_STENCILREF, 3}, {D3DRS_FOGDENSITY, 0x3F000000}};
    for (const auto& [state, value] : uniforms) {
        device->setRenderState(state, value);
        drawTriangle();
    }
    ASSERT_EQ(backend.drawStates().size(), 1u);

    device->setRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    drawTriangle();
    device->setTextureStageState(0, D3DTSS_COLOROP, D3DTOP_ADD);
    drawTriangle();
    device->setSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    drawTriangle();
    GfxRef<GfxTexture> textures[] = {texture(64, 64, 1), texture(64, 48, 1), texture(64, 64, 2),
                                     texture(64, 64, 1, D3DUSAGE_RENDERTARGET)};
    for (const GfxRef<GfxTexture>& each : textures) {
        device->setTexture(0, each.get());
        drawTriangle();
    }
    // Another texture of a class already met makes no new key.
    GfxRef<GfxTexture> again = texture(128, 256, 1);
    device->setTexture(0, again.get());
    drawTriangle();
    ASSERT_EQ(backend.drawStates().size(), 8u);
    const std::vector<std::string> texts = lines();
    for (const char* texture : {"texture=none", "texture=21/0110", "texture=21/0100", "texture=21/0111",
                                "texture=21/1110"})
        EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                                [&](const std::string& line) { return line.find(texture) != std::string::npos; }),
                  texture == std::string("texture=none") ? 4 : 1)
            << texture;
}

// A clear of less than the whole target, by its viewport or its
// rectangles, is told apart from one of all of it; a clear clipped away
// keeps nothing.
TEST_F(DrawStateKeys, ClearsKeepTheirFlagsAndWhetherTheyCoverTheTarget) {
    device->clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    const D3DRECT corner{0, 0, 10, 10};
    device->clear(1, &corner, D3DCLEAR_TARGET, 0, 1.0f, 0);
    const D3DVIEWPORT9 field{32, 16, 384, 448, 0.0f, 1.0f};
    device->setViewport(&field);
    device->clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    const D3DRECT outside{500, 0, 600, 10};
    device->clear(1, &outside, D3DCLEAR_TARGET, 0, 1.0f, 0);
    EXPECT_EQ(lines(), (std::vector<std::string>{"clear 1 part target=21 depth=80", "clear 2 part target=21 depth=80",
                                                 "clear 3 whole target=21 depth=80"}));
}

// Every key reads back from its line; the list's text is sorted, each key
// once.
TEST_F(DrawStateKeys, LinesReadBackAsTheirKeys) {
    GfxRef<GfxTexture> mipmapped = texture(256, 256, 0);
    device->setTexture(0, mipmapped.get());
    D3DLIGHT9 light = {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Direction = {0.0f, -1.0f, 0.5f};
    device->setLight(0, &light);
    device->lightEnable(0, 1);
    device->setRenderState(D3DRS_FOGENABLE, 1);
    device->setRenderState(D3DRS_POINTSIZE, 0x40800000);
    device->setSamplerState(0, D3DSAMP_MIPMAPLODBIAS, 0xBF800000);
    drawTriangle();
    device->clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    ASSERT_EQ(backend.drawStates().size(), 2u);
    for (const DrawStateKey& key : backend.drawStates()) {
        DrawStateKey read;
        std::string error;
        ASSERT_TRUE(DrawStateKey::parse(key.text(), read, error)) << key.text() << ": " << error;
        EXPECT_TRUE(read == key) << key.text() << " read as " << read.text();
    }
    std::vector<DrawStateKey> reversed(backend.drawStates().rbegin(), backend.drawStates().rend());
    reversed.push_back(reversed.front());
    const std::string text = drawStateListText(reversed);
    EXPECT_EQ(text, lines()[0] + "\n" + lines()[1] + "\n");
    std::vector<std::string> errors;
    const std::vector<DrawStateKey> read = parseDrawStateList(text + text, errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(read, std::vector<DrawStateKey>(backend.drawStates().begin(), backend.drawStates().end()));
}

// A line that is no key is named with its number and why, and left out;
// comments and blank lines are skipped.
TEST(DrawStateList, BadLinesAreNamedAndLeftOut) {
    const struct {
        const char* line;
        const char* error;
    } bad[] = {
        {"draw 4 fvf=144 target=21 depth=80 texture=none light=0/0/0/0", "no call word"},
        {"user 4 fvf=144 target=21", "at least 7 words"},
        {"clear 3 part target=21", "5 words"},
        {"clear 3 part target=21 depth=80 extra", "5 words"},
        {"clear 8 part target=21 depth=80", "clear <flags> part|whole"},
        {"clear 0 whole target=21 depth=80", "clear <flags> part|whole"},
        {"clear 1 half target=21 depth=80", "clear <flags> part|whole"},
        {"clear 1 part target=x depth=80", "target=<format> depth=<format>"},
        {"user 7 fvf=144 target=21 depth=80 texture=none light=0/0/0/0", "<primitive 1-6>"},
        {"user 4 fvf=14g target=21 depth=80 texture=none light=0/0/0/0", "<primitive 1-6> fvf=<hex>"},
        {"user 4 fvf=144 target=21 depth=80 texture=21/011 light=0/0/0/0", "texture="},
        {"user 4 fvf=144 target=21 depth=80 texture=0/0110 light=0/0/0/0", "texture="},
        {"user 4 fvf=144 target=21 depth=80 texture=none light=0/2/0/0", "light="},
        {"user 4 fvf=144 target=21 depth=80 texture=none light=0/1/3/1", "light="},
        {"user 4 fvf=144 target=21 depth=80 texture=none light=0/0/0/0 r100=1", "no such state: r100=1"},
        {"user 4 fvf=144 target=21 depth=80 texture=none light=0/0/0/0 r18=1", "no such state: r18=1"},
        {"user 4 fvf=144 target=21 depth=80 texture=none light=0/0/0/0 t7=1", "no such state: t7=1"},
        {"user 4 fvf=144 target=21 depth=80 texture=none light=0/0/0/0 q1=1", "no such state: q1=1"},
        {"user 4 fvf=144 target=21 depth=80 texture=none light=0/0/0/0 r1b", "not a state: r1b"},
        {"user 4 fvf=144 target=21 depth=80 texture=none light=0/0/0/0 r1b=1x", "not a state: r1b=1x"},
    };
    const std::string good = "user 4 fvf=144 target=21 depth=80 texture=none light=0/0/0/0 r1b=1";
    std::string text = "# a comment\n\n" + good + "  # and one after a key\r\n";
    for (const auto& each : bad) text += std::string(each.line) + "\n";
    std::vector<std::string> errors;
    const std::vector<DrawStateKey> keys = parseDrawStateList(text, errors);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].text(), good);
    ASSERT_EQ(errors.size(), std::size(bad));
    for (std::size_t i = 0; i < std::size(bad); ++i) {
        EXPECT_EQ(errors[i].rfind("line " + std::to_string(i + 4) + ": ", 0), 0u) << errors[i];
        EXPECT_NE(errors[i].find(bad[i].error), std::string::npos) << bad[i].line << " -> " << errors[i];
    }
}
