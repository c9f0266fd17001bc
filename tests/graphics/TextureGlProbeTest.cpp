// Pixel probes of textures made by the image decoders and the text drawing,
// drawn on the OpenGL backend.
#include <gtest/gtest.h>

#include "graphics/D3DDevice.h"
#include "graphics/GlTestDevice.h"
#include "graphics/ImageFiles.h"
#include "graphics/Texture.h"
#include "platform/gfx/D3DXImage.h"
#include "support/ScopedGlobal.h"

namespace {
// Fixture over the OpenGL test device: load decodes file bytes into a device texture, and
// drawBlended draws one onto the render target, where pixel() then reads back what actually
// reached the screen.
class TextureGlProbe : public GlTestDevice {
protected:
    // Decodes at the file's own size with one mip level, point filtering and Texture::kColorKey as
    // the colour key; the call is expected to return D3D_OK, and on failure made stays null so the
    // returned reference is empty.
    GfxRef<GfxTexture> load(const FileBytes& file) {
        GfxTexture* made = nullptr;
        EXPECT_EQ(D3DXCreateTextureFromFileInMemoryEx(device.get(), file.data(), std::uint32_t(file.size()),
                                                      D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN,
                                                      D3DPOOL_MANAGED, D3DX_FILTER_POINT, D3DX_DEFAULT,
                                                      Texture::kColorKey, nullptr, nullptr, &made),
                  D3D_OK);
        return GfxRef<GfxTexture>::adopt(made);
    }
    // Texture colour and alpha as they are, blended over the target.
    void drawBlended(GfxTexture* texture, float x, float y, float w, float h) {
        device->setTexture(0, texture);
        // Colour and alpha both select argument 1, the texture, so the white diffuse given to
        // drawQuad changes nothing.
        stage(D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
        // Point filtering keeps each texel exactly one screen pixel when a quad is drawn at the
        // texture's size, which the exact per-pixel checks rely on.
        device->setSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        device->setSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        // With source alpha over inverse source alpha, a texel of alpha 0 leaves the target as it
        // was and one of alpha 0xFF replaces it.
        device->setRenderState(D3DRS_ALPHABLENDENABLE, 1);
        device->setRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->setRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        drawQuad(x, y, w, h, 0xFFFFFFFF);
    }
};
// The clear colour: a probed pixel still equal to it means the texel drawn there had zero alpha.
constexpr std::uint32_t kBackground = 0xFF203040;
}  // namespace

TEST_F(TextureGlProbe, DecodedTexelsKeyAndTransparentBlocksReachTheScreen) {
    ASSERT_EQ(device->clear(0, nullptr, D3DCLEAR_TARGET, kBackground, 1.0f, 0), D3D_OK);
    // An X8 file: texel-exact and opaque.
    const Pixels opaque = {0xFF102030, 0xFF405060, 0xFFFF00FF, 0xFF0000FF, 0xFF808080, 0xFFFFFFFF};
    // Drawn 1:1 at (10, 10), so texel i lands at column 10 + i % 3 and row 10 + i / 3; for
    // example, i = 4 lands at (11, 11).
    auto bmp = load(files::bmp(3, 2, opaque, 24));
    drawBlended(bmp.get(), 10, 10, 3, 2);
    // A keyed pixel lets the background through.
    auto keyed = load(files::tga(2, 1, {0x00FF00FF, 0xFFFF00FF}, 32, false));
    drawBlended(keyed.get(), 20, 10, 2, 1);
    // A DXT1 block: the top two rows transparent (index 3 with c0 <= c1), the others c0.
    const FileBytes block = {0x1F, 0x00, 0x1F, 0xF8, 0xFF, 0xFF, 0x00, 0x00};
    auto dxt = load(files::dds(4, 4, 1, 0x4, D3DFMT_DXT1, 0, 0, 0, 0, 0, block));
    drawBlended(dxt.get(), 30, 10, 4, 4);

    for (int i = 0; i < 6; ++i) EXPECT_EQ(pixel(10 + i % 3, 10 + i / 3), opaque[i]) << i;
    EXPECT_EQ(pixel(20, 10), kBackground);
    EXPECT_EQ(pixel(21, 10), 0xFFFF00FFu);
    // Rows 0 and 1 of the block are at y 10 and 11, so both show the background; y 12 is row 2,
    // the first opaque row.
    EXPECT_EQ(pixel(30, 10), kBackground);
    EXPECT_EQ(pixel(33, 11), kBackground);
    EXPECT_EQ(pixel(30, 12), 0xFF0000FFu);
}

TEST_F(TextureGlProbe, TextInkInTheFontColour) {
    // Points g_d3dDevice at this test device, so the text texture's own device calls go to the
    // device being probed.
    ScopedGlobal deviceGlobal(g_d3dDevice, device.get());
    Texture text;
    ASSERT_EQ(text.createEmpty(64, 32, D3DFMT_A8R8G8B8), D3D_OK);
    text.setTextBoxSize(64, 32);
    text.setFontSize(24);
    text.setFontColor(0x00FF8000);
    // A wait of 0 makes the single updateText below draw every glyph.
    text.setStringWait(0);
    ASSERT_EQ(text.setString("\x82\xa0"), D3D_OK);
    text.updateText();
    // The target is cleared to opaque black after the text is drawn into its texture, so blending
    // leaves each pixel at the font colour scaled by the glyph's alpha.
    ASSERT_EQ(device->clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    drawBlended(text.getD3DTexture(), 0, 0, 64, 32);
    int ink = 0, other = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 64; ++x) {
            // The alpha byte of the target is masked off, so only colour is compared.
            const std::uint32_t p = pixel(x, y) & 0xFFFFFF;
            // Over black, partly covered pixels sit on the ramp toward 0xFF8000, where green is
            // about half of red; other counts a pixel only when twice its green exceeds red by
            // more than 2, so 0x804000 (0x40 * 2 = 0x80) still counts as on the ramp.
            if (p == 0xFF8000) ++ink;
            else if (p != 0 && ((p >> 8) & 0xFF) * 2 > ((p >> 16) & 0xFF) + 2) ++other;  // not on the orange ramp
        }
    }
    // At least 21 pixels must carry the exact font colour at full coverage.
    EXPECT_GT(ink, 20);
    EXPECT_EQ(other, 0);
}
