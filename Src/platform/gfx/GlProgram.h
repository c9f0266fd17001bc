// The shader programs that stand in for Direct3D 9's fixed-function
// pipeline: pre-transformed and transformed vertices, one directional light
// with material and ambient, vertex fog, texture stage 0's colour and alpha
// operations and the alpha test. One program per combination of the states
// that change the program (GlProgramKey), compiled on first use and kept:
// those states are constants in the shader text, so no pixel branches on
// them. The values that vary freely (transforms, colours, fog distances,
// the alpha reference) are one uniform block, which GlDevice keeps by group
// and writes into its uniform ring (GlUniformRing.h) when one changed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/gfx/GlContext.h"

// Vertex attribute slots of the programs.
enum GlAttribute : GLuint {
    kAttributePosition = 0,
    kAttributeNormal = 1,
    kAttributeDiffuse = 2,
    kAttributeSpecular = 3,
    kAttributeTexCoord = 4,
};

// Compiles the two shaders (each `head`, then its body, after the version
// line) and links them: the program, or 0 with the compiler's or linker's
// message in `error`.
GLuint linkProgram(const std::string& head, const char* vertexBody, const char* fragmentBody, std::string& error);

// The states a program is built for. GlDevice fills it with unused parts
// zero, so that draws whose pixels cannot differ share one program.
struct GlProgramKey {
    bool pretransformed = false, hasNormal = false, hasDiffuse = false, hasSpecular = false;
    bool lighting = false, colorVertex = false, normalizeNormals = false, lightOn = false;
    std::uint8_t diffuseSource = 0, ambientSource = 0, emissiveSource = 0;  // D3DMCS_*
    std::uint8_t fogMode = 0;                                               // D3DFOG_*, 0 none
    bool hasTexture = false;
    std::uint8_t colorOp = 0, colorArg1 = 0, colorArg2 = 0, alphaOp = 0, alphaArg1 = 0, alphaArg2 = 0;
    std::uint8_t alphaFunc = 0;  // D3DCMP_*, 0 without the alpha test
    std::uint64_t packed() const;
};

// The uniform groups: each is written into the block when a state of its
// group changed since the block last held it.
enum GlUniformGroup { kGroupTransform, kGroupLighting, kGroupFog, kGroupFactor, kGroupCount };

// The shaders' uniform block "Uniforms" in its std140 layout: what the
// device writes for a draw, byte for byte. Matrices are the device's
// row-vector matrices as they are stored, which the shaders read
// transposed (M * v computes v * M).
struct GlUniformBlock {
    float world[16], view[16], projection[16];
    float materialDiffuse[4], materialAmbient[4], materialEmissive[4], globalAmbient[4];
    float lightDiffuse[4], lightAmbient[4];
    float lightDirection[3];
    float fogStart;
    float fogColor[3];
    float fogEnd;
    float textureFactor[4];
    float targetSize[2];
    float pixelShift[2];
    float fogDensity;
    std::int32_t alphaRef;
    float padding[2];
};
static_assert(sizeof(GlUniformBlock) == 368);
static_assert(offsetof(GlUniformBlock, materialDiffuse) == 192 && offsetof(GlUniformBlock, lightDirection) == 288 &&
              offsetof(GlUniformBlock, fogColor) == 304 && offsetof(GlUniformBlock, textureFactor) == 320 &&
              offsetof(GlUniformBlock, targetSize) == 336 && offsetof(GlUniformBlock, fogDensity) == 352 &&
              offsetof(GlUniformBlock, alphaRef) == 356);
// The binding point every program reads its block from.
inline constexpr GLuint kUniformBinding = 0;

class GlProgram {
public:
    // Compiles and links; false with the compiler's message in `error`.
    bool build(const GlProgramKey& key, std::string& error);
    ~GlProgram();
    GLuint id() const { return program_; }

private:
    GLuint program_ = 0;
};

// The programs built so far, by key.
class GlPrograms {
public:
    // The program of the key, built now when new; null with the reason.
    GlProgram* find(const GlProgramKey& key, std::string& error);
    void clear() {
        programs_.clear();
        last_ = nullptr;
    }

private:
    std::unordered_map<std::uint64_t, std::unique_ptr<GlProgram>> programs_;
    std::uint64_t lastKey_ = 0;
    GlProgram* last_ = nullptr;
};
