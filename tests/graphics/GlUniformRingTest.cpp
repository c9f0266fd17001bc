// The programs' uniforms come from one block in a ring made once: each
// write is bound whole at the binding point, never wraps past the ring's
// end, and a lap reuses the same storage. No program keeps a uniform of its
// own outside the block (those the driver would copy into upload buffers
// it re-makes as they fill), only its sampler.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <utility>
#include <string>
#include <vector>

#include "graphics/GlTestDevice.h"
#include "platform/gfx/GlCallCount.h"
#include "platform/gfx/GlContext.h"
#include "platform/gfx/GlProgram.h"
#include "platform/gfx/GlUniformRing.h"

namespace {

class GlUniformRingTest : public GlTestDevice {};

// The bytes bound at the binding point, read back from the buffer.
std::vector<std::uint8_t> boundBytes(GLuint binding, GLint64& offset) {
    GLint buffer = 0;
    GLint64 size = 0;
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, binding, &buffer);
    glGetInteger64i_v(GL_UNIFORM_BUFFER_START, binding, &offset);
    glGetInteger64i_v(GL_UNIFORM_BUFFER_SIZE, binding, &size);
    std::vector<std::uint8_t> bytes(std::size_t(size > 0 ? size : 0));
    if (buffer == 0 || bytes.empty()) return {};
    glBindBuffer(GL_COPY_READ_BUFFER, GLuint(buffer));
    glGetBufferSubData(GL_COPY_READ_BUFFER, offset, size, bytes.data());
    return bytes;
}

}  // namespace

TEST_F(GlUniformRingTest, BlocksAreBoundWholeAlignedAndLapsReuseTheRing) {
    // 1,000 bytes of 96-byte blocks on 64-byte steps: ten a lap, the last
    // one of each lap starting the next rather than passing the end.
    constexpr std::uint32_t kRing = 1000, kBlock = 96, kAlign = 64;
    GlUniformRing ring;
    ring.create(kRing, kAlign);
    GLint firstBuffer = 0;
    std::uint64_t laps = 0;
    for (std::uint32_t i = 0; i < 40; ++i) {
        std::vector<std::uint8_t> block(kBlock, std::uint8_t(i + 1));
        ring.write(block.data(), kBlock, 3);
        GLint64 offset = -1;
        EXPECT_EQ(boundBytes(3, offset), block) << "block " << i;
        EXPECT_EQ(offset % kAlign, 0) << "block " << i;
        EXPECT_LE(offset + kBlock, GLint64(kRing)) << "block " << i;
        GLint buffer = 0;
        glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 3, &buffer);
        if (i == 0) firstBuffer = buffer;
        EXPECT_EQ(buffer, firstBuffer) << "block " << i << " is in a buffer of its own";
        laps = ring.position() / kRing;
        if (i % 7 == 6) ring.endFrame();  // frames of several blocks
    }
    EXPECT_GE(laps, 3u);
    // A block larger than the ring is refused, leaving the binding as it was.
    GLint64 before = -1, after = -1;
    const std::vector<std::uint8_t> last = boundBytes(3, before);
    std::vector<std::uint8_t> huge(kRing + 1, 0xEE);
    ring.write(huge.data(), kRing + 1, 3);
    EXPECT_EQ(boundBytes(3, after), last);
    EXPECT_EQ(after, before);
    ring.destroy();
}

TEST_F(GlUniformRingTest, AFrameEndSetsAFenceOnlyOnceAnEighthOfTheRingIsWritten) {
    // Each fence costs the software rasteriser a flush: frames of a few
    // blocks share one. An eighth of this ring is 125 bytes.
    GlUniformRing ring;
    ring.create(1000, 16);
    const std::vector<std::uint8_t> block(48, 1);
    struct Step {
        int blocks;  // written before the frame's end
        std::uint64_t calls;  // OpenGL calls the frame's end makes
    } steps[] = {{0, 0}, {1, 0}, {1, 0}, {1, 1}, {1, 0}, {0, 0}, {1, 0}, {1, 1}};
    for (const Step& step : steps) {
        for (int i = 0; i < step.blocks; ++i) ring.write(block.data(), std::uint32_t(block.size()), 3);
        const std::uint64_t before = GlCallCount::calls;
        ring.endFrame();
        EXPECT_EQ(GlCallCount::calls - before, step.calls) << "at position " << ring.position();
    }
    ring.destroy();
}

TEST_F(GlUniformRingTest, ProgramsKeepNoUniformOutsideTheBlockButTheirSampler) {
    struct Case {
        const char* name;
        GlProgramKey key;
    };
    GlProgramKey sprite;
    sprite.pretransformed = sprite.hasDiffuse = true;
    sprite.hasTexture = true;
    sprite.colorOp = 4;  // modulate texture and diffuse
    sprite.colorArg1 = 2;
    sprite.colorArg2 = 0;
    sprite.alphaOp = 4;
    sprite.alphaArg1 = 2;
    sprite.alphaArg2 = 0;
    GlProgramKey litFoggedMesh = sprite;
    litFoggedMesh.pretransformed = false;
    litFoggedMesh.lighting = litFoggedMesh.hasNormal = litFoggedMesh.lightOn = true;
    litFoggedMesh.normalizeNormals = true;
    litFoggedMesh.fogMode = 3;
    litFoggedMesh.alphaFunc = 7;  // the alpha test against the reference
    GlProgramKey factorOnly;
    factorOnly.colorOp = 3;  // select argument 2: the texture factor
    factorOnly.colorArg2 = 3;
    factorOnly.alphaOp = 3;
    factorOnly.alphaArg2 = 3;
    const Case cases[] = {{"sprite", sprite}, {"lit fogged mesh", litFoggedMesh}, {"texture factor", factorOnly}};
    for (const Case& c : cases) {
        GlProgram program;
        std::string error;
        ASSERT_TRUE(program.build(c.key, error)) << c.name << ": " << error;
        GLint count = 0;
        glGetProgramiv(program.id(), GL_ACTIVE_UNIFORMS, &count);
        ASSERT_GT(count, 0) << c.name;
        std::vector<GLuint> indices(static_cast<std::size_t>(count));
        for (GLint i = 0; i < count; ++i) indices[std::size_t(i)] = GLuint(i);
        std::vector<GLint> blocks(indices.size()), types(indices.size());
        glGetActiveUniformsiv(program.id(), count, indices.data(), GL_UNIFORM_BLOCK_INDEX, blocks.data());
        glGetActiveUniformsiv(program.id(), count, indices.data(), GL_UNIFORM_TYPE, types.data());
        for (std::size_t i = 0; i < indices.size(); ++i) {
            char name[64] = {};
            glGetActiveUniformName(program.id(), indices[i], sizeof name, nullptr, name);
            if (types[i] == GL_SAMPLER_2D) continue;
            EXPECT_NE(blocks[i], -1) << c.name << ": " << name << " is outside the uniform block";
        }
        const GLuint block = glGetUniformBlockIndex(program.id(), "Uniforms");
        ASSERT_NE(block, GL_INVALID_INDEX) << c.name;
        GLint size = 0, binding = -1;
        glGetActiveUniformBlockiv(program.id(), block, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
        glGetActiveUniformBlockiv(program.id(), block, GL_UNIFORM_BLOCK_BINDING, &binding);
        EXPECT_LE(size, GLint(sizeof(GlUniformBlock))) << c.name;
        EXPECT_EQ(binding, GLint(kUniformBinding)) << c.name;
        // Every member the program uses lies where the device writes it.
        const std::pair<const char*, std::size_t> members[] = {
            {"uWorld", offsetof(GlUniformBlock, world)},
            {"uView", offsetof(GlUniformBlock, view)},
            {"uProjection", offsetof(GlUniformBlock, projection)},
            {"uMaterialDiffuse", offsetof(GlUniformBlock, materialDiffuse)},
            {"uMaterialAmbient", offsetof(GlUniformBlock, materialAmbient)},
            {"uMaterialEmissive", offsetof(GlUniformBlock, materialEmissive)},
            {"uGlobalAmbient", offsetof(GlUniformBlock, globalAmbient)},
            {"uLightDiffuse", offsetof(GlUniformBlock, lightDiffuse)},
            {"uLightAmbient", offsetof(GlUniformBlock, lightAmbient)},
            {"uLightDirection", offsetof(GlUniformBlock, lightDirection)},
            {"uFogStart", offsetof(GlUniformBlock, fogStart)},
            {"uFogColor", offsetof(GlUniformBlock, fogColor)},
            {"uFogEnd", offsetof(GlUniformBlock, fogEnd)},
            {"uTextureFactor", offsetof(GlUniformBlock, textureFactor)},
            {"uTargetSize", offsetof(GlUniformBlock, targetSize)},
            {"uPixelShift", offsetof(GlUniformBlock, pixelShift)},
            {"uFogDensity", offsetof(GlUniformBlock, fogDensity)},
            {"uAlphaRef", offsetof(GlUniformBlock, alphaRef)},
        };
        for (const auto& [name, offset] : members) {
            GLuint index = GL_INVALID_INDEX;
            glGetUniformIndices(program.id(), 1, &name, &index);
            if (index == GL_INVALID_INDEX) continue;  // not used by this program
            GLint at = -1;
            glGetActiveUniformsiv(program.id(), 1, &index, GL_UNIFORM_OFFSET, &at);
            EXPECT_EQ(at, GLint(offset)) << c.name << ": " << name;
        }
    }
}

// Present's copy (made, with its drawing code, by the warm-up, which copies
// without swapping) puts the back buffer's top row at the window's top and
// each quadrant where it was, texel for pixel and stretched.
TEST_F(GlUniformRingTest, PresentCopiesTheBackBufferUprightIntoTheWindow) {
    const std::uint32_t red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF, white = 0xFFFFFFFF;
    for (std::uint32_t size : {640u, 320u}) {
        createDevice(size, size * 3 / 4);
        const std::int32_t w = std::int32_t(size), h = std::int32_t(size * 3 / 4);
        // Top left red, top right green, bottom left blue, bottom right white.
        const D3DRECT quadrants[4] = {{0, 0, w / 2, h / 2}, {w / 2, 0, w, h / 2}, {0, h / 2, w / 2, h}, {w / 2, h / 2, w, h}};
        const std::uint32_t colours[4] = {red, green, blue, white};
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(device->clear(1, &quadrants[i], D3DCLEAR_TARGET, colours[i], 1.0f, 0), D3D_OK);
        device->warmUp({});
        std::vector<std::uint8_t> window(640u * 480u * 4u);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, 640, 480, GL_BGRA, GL_UNSIGNED_BYTE, window.data());
        // Window rows bottom first; a pixel well inside each quadrant.
        auto at = [&](int x, int yFromTop) {
            std::uint32_t v = 0;
            std::memcpy(&v, &window[(std::size_t(479 - yFromTop) * 640 + std::size_t(x)) * 4], 4);
            return v | 0xFF000000u;
        };
        EXPECT_EQ(at(100, 100), red) << size;
        EXPECT_EQ(at(540, 100), green) << size;
        EXPECT_EQ(at(100, 380), blue) << size;
        EXPECT_EQ(at(540, 380), white) << size;
        // Texel for pixel: the quadrants meet between pixels 319 and 320.
        if (size == 640) {
            EXPECT_EQ(at(319, 239), red);
            EXPECT_EQ(at(320, 240), white);
            EXPECT_EQ(at(0, 0), red);
            EXPECT_EQ(at(639, 479), white);
        }
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << size;
    }
}
