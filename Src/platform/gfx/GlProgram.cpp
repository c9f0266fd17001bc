/*
 * Turns a GlProgramKey into a linked shader program. Each field of the key becomes a #define that
 * the shared vertex and fragment sources read as constants, placed before the std140 uniform block
 * and the body, so each key compiles to its own program whose branches test constants. GlPrograms
 * owns the programs in a map keyed by the key's packed number and hands back the last one found
 * without a lookup when the key repeats. linkProgram, compile and built also serve callers with an
 * empty head, whose sources then follow only the version line.
 */
#include "platform/gfx/GlProgram.h"

#include <memory>
#include <string>
#include <vector>
// Last: counts the OpenGL calls below.
#include "platform/gfx/GlCounted.h"

namespace {

// The uniforms both shaders read: one block, laid out as GlUniformBlock.
const char* const kUniformBlock = R"(layout(std140) uniform Uniforms {
    mat4 uWorld, uView, uProjection;
    vec4 uMaterialDiffuse, uMaterialAmbient, uMaterialEmissive, uGlobalAmbient;
    vec4 uLightDiffuse, uLightAmbient;
    vec3 uLightDirection;
    float uFogStart;
    vec3 uFogColor;  // the fragment shader's
    float uFogEnd;
    vec4 uTextureFactor;  // the fragment shader's
    vec2 uTargetSize;  // render target size, for pre-transformed vertices
    vec2 uPixelShift;  // 1 / viewport width and height
    float uFogDensity;
    int uAlphaRef;  // the fragment shader's
};
)";

// Pretransformed vertices skip the matrices: x and y are pixels, z is depth 0..1, and w is taken
// as a reciprocal, or 1 when not above zero; on a 640-wide target x 0 gives 1/640 - 1, the centre
// of OpenGL's first pixel. Other vertices keep Direct3D's depth 0..w through 2z - w, and with an
// 800-wide viewport a uPixelShift.x of 1/800 moves them half of a 2/800 pixel after the divide.
// Linear fog from 10 to 110 at depth 60 gives (110 - 60) / 100 = 0.5; equal ends give 1 before the
// end and 0 after, and 1 means unfogged.
const char* const kVertexShader = R"(layout(location = 0) in vec4 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aDiffuse;
layout(location = 3) in vec4 aSpecular;
layout(location = 4) in vec2 aTexCoord;

const bool uPretransformed = PRETRANSFORMED;
const bool uHasNormal = HAS_NORMAL, uHasDiffuse = HAS_DIFFUSE, uHasSpecular = HAS_SPECULAR;
const bool uLighting = LIGHTING, uColorVertex = COLOR_VERTEX, uNormalizeNormals = NORMALIZE_NORMALS;
const int uDiffuseSource = DIFFUSE_SOURCE, uAmbientSource = AMBIENT_SOURCE, uEmissiveSource = EMISSIVE_SOURCE;
const bool uLightOn = LIGHT_ON;
const int uFogMode = FOG_MODE;

out vec4 vDiffuse;
out vec4 vSpecular;
out vec2 vTexCoord;
out float vFog;

vec4 materialSource(int which, vec4 material, vec4 diffuse, vec4 specular) {
    if (uColorVertex) {
        if (which == 1 && uHasDiffuse) return diffuse;
        if (which == 2 && uHasSpecular) return specular;
    }
    return material;
}

float fogFactor(float depth) {
    float f = 1.0;
    if (uFogMode == 3) {
        f = uFogEnd != uFogStart ? (uFogEnd - depth) / (uFogEnd - uFogStart) : (depth < uFogEnd ? 1.0 : 0.0);
    } else if (uFogMode == 1) {
        f = exp(-depth * uFogDensity);
    } else if (uFogMode == 2) {
        float d = depth * uFogDensity;
        f = exp(-d * d);
    }
    return clamp(f, 0.0, 1.0);
}

void main() {
    vec4 diffuse = uHasDiffuse ? aDiffuse : vec4(1.0);
    // A colour the vertex lacks reads white, as Direct3D's stage arguments do.
    vec4 specular = uHasSpecular ? aSpecular : vec4(1.0);
    vTexCoord = aTexCoord;
    vFog = 1.0;
    if (uPretransformed) {
        // Screen pixels with Direct3D 9's pixel centres on whole numbers;
        // OpenGL's lie half a pixel further. The target's rows are stored
        // top first, so y needs no flip here.
        float w = aPosition.w > 0.0 ? 1.0 / aPosition.w : 1.0;
        vec2 ndc = (aPosition.xy + 0.5) * 2.0 / uTargetSize - 1.0;
        gl_Position = vec4(ndc * w, (aPosition.z * 2.0 - 1.0) * w, w);
        vDiffuse = diffuse;
        vSpecular = specular;
        return;
    }
    // Row-vector matrices arrive transposed, so M * v computes v * M.
    vec4 worldPosition = uWorld * vec4(aPosition.xyz, 1.0);
    vec4 eye = uView * worldPosition;
    vec4 clip = uProjection * eye;
    // Direct3D's clip space: y up with rows stored top first, depth 0..w,
    // pixel centres half a pixel from OpenGL's.
    gl_Position = vec4(clip.x + clip.w * uPixelShift.x, -clip.y + clip.w * uPixelShift.y,
                       2.0 * clip.z - clip.w, clip.w);
    if (uLighting) {
        vec4 md = materialSource(uDiffuseSource, uMaterialDiffuse, diffuse, specular);
        vec4 ma = materialSource(uAmbientSource, uMaterialAmbient, diffuse, specular);
        vec4 me = materialSource(uEmissiveSource, uMaterialEmissive, diffuse, specular);
        vec3 color = me.rgb + ma.rgb * uGlobalAmbient.rgb;
        if (uLightOn) {
            color += ma.rgb * uLightAmbient.rgb;
            if (uHasNormal) {
                vec3 n = (uWorld * vec4(aNormal, 0.0)).xyz;
                if (uNormalizeNormals && dot(n, n) > 0.0) n = normalize(n);
                color += md.rgb * uLightDiffuse.rgb * max(dot(n, -uLightDirection), 0.0);
            }
        }
        vDiffuse = vec4(clamp(color, 0.0, 1.0), clamp(md.a, 0.0, 1.0));
        vSpecular = vec4(0.0);
    } else {
        vDiffuse = diffuse;
        vSpecular = specular;
    }
    // The distance is the camera-space depth without its sign, so a vertex
    // behind the camera is fogged by its distance too (it still shades the
    // part of its triangle in view). The shadow matrix makes w other than 1,
    // so the point is divided out first.
    if (uFogMode != 0) vFog = fogFactor(abs(eye.w != 0.0 ? eye.z / eye.w : eye.z));
}
)";

// Each argument's low four bits choose its source: 2 the texel, 3 the texture factor, 4 the
// specular and any other the diffuse; then bit 16 complements it and bit 32 spreads its alpha.
// Colour op 1 leaves the diffuse colour as it is and skips the alpha op too, while alpha op 1
// keeps the diffuse alpha. Without a texture the texel is the diffuse colour. The alpha test
// rounds alpha onto 0..255, so 0.5 becomes 128, and compares it with uAlphaRef; function 1 never
// passes, and 8 or any unlisted one always does.
const char* const kFragmentShader = R"(in vec4 vDiffuse;
in vec4 vSpecular;
in vec2 vTexCoord;
in float vFog;

uniform sampler2D uTexture;
const bool uHasTexture = HAS_TEXTURE;
const int uColorOp = COLOR_OP, uColorArg1 = COLOR_ARG1, uColorArg2 = COLOR_ARG2;
const int uAlphaOp = ALPHA_OP, uAlphaArg1 = ALPHA_ARG1, uAlphaArg2 = ALPHA_ARG2;
const bool uFogOn = FOG_ON;
const bool uAlphaTest = ALPHA_TEST;
const int uAlphaFunc = ALPHA_FUNC;

out vec4 fragColor;

vec4 argument(int arg, vec4 texel) {
    int select = arg & 15;
    vec4 v = vDiffuse;  // D3DTA_DIFFUSE, and D3DTA_CURRENT at stage 0
    if (select == 2) v = texel;
    else if (select == 3) v = uTextureFactor;
    else if (select == 4) v = vSpecular;
    if ((arg & 16) != 0) v = vec4(1.0) - v;
    if ((arg & 32) != 0) v = vec4(v.a);
    return v;
}

vec4 operate(int op, vec4 a1, vec4 a2) {
    if (op == 3) return a2;
    if (op == 4) return a1 * a2;
    if (op == 5) return a1 * a2 * 2.0;
    if (op == 6) return a1 * a2 * 4.0;
    if (op == 7) return a1 + a2;
    if (op == 8) return a1 + a2 - vec4(0.5);
    if (op == 10) return a1 - a2;
    return a1;  // D3DTOP_SELECTARG1 and the operations not emulated
}

bool passes(int func, int value, int reference) {
    if (func == 1) return false;
    if (func == 2) return value < reference;
    if (func == 3) return value == reference;
    if (func == 4) return value <= reference;
    if (func == 5) return value > reference;
    if (func == 6) return value != reference;
    if (func == 7) return value >= reference;
    return true;
}

void main() {
    // Only a program with a bound texture reads it (the device passes a stage
    // reading an absent texture over).
    vec4 texel = uHasTexture ? texture(uTexture, vTexCoord) : vDiffuse;
    vec4 color = vDiffuse;
    if (uColorOp != 1) {
        color.rgb = clamp(operate(uColorOp, argument(uColorArg1, texel), argument(uColorArg2, texel)).rgb, 0.0, 1.0);
        if (uAlphaOp != 1)
            color.a = clamp(operate(uAlphaOp, argument(uAlphaArg1, texel), argument(uAlphaArg2, texel)).a, 0.0, 1.0);
    }
    if (uFogOn) color.rgb = mix(uFogColor, color.rgb, vFog);
    if (uAlphaTest && !passes(uAlphaFunc, int(color.a * 255.0 + 0.5), uAlphaRef)) discard;
    fragColor = color;
}
)";

// Whether a shader compiled (a program linked, `isProgram`); if not, `error`
// is `what` and the driver's log.
bool built(GLuint object, bool isProgram, const std::string& what, std::string& error) {
    // Reads one integer parameter from whichever kind of object `isProgram` names.
    auto query = [&](GLenum name) {
        GLint value = 0;
        if (isProgram) {
            glGetProgramiv(object, name, &value);
        } else {
            glGetShaderiv(object, name, &value);
        }
        return value;
    };
    // On success `error` is left untouched.
    if (query(isProgram ? GL_LINK_STATUS : GL_COMPILE_STATUS)) return true;
    const GLint length = query(GL_INFO_LOG_LENGTH);
    // One byte more than the reported length, zero filled, so the text is terminated even when the
    // driver reports no log.
    std::vector<char> log(std::size_t(length) + 1);
    if (isProgram) {
        glGetProgramInfoLog(object, length, nullptr, log.data());
    } else {
        glGetShaderInfoLog(object, length, nullptr, log.data());
    }
    error = what + log.data();
    return false;
}

// `head` (the defines and the uniform block, or nothing) goes before `body`.
GLuint compile(GLenum kind, const std::string& head, const char* body, std::string& error) {
    GLuint shader = glCreateShader(kind);
    // The version line must come first; `head` then puts its defines and block ahead of the body
    // that uses them.
    const char* parts[3] = {"#version 330 core\n", head.c_str(), body};
    glShaderSource(shader, 3, parts, nullptr);
    glCompileShader(shader);
    if (!built(shader, false, std::string(kind == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: ", error)) {
        // A failed shader is deleted here, so callers only test for 0.
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// The key's states as the constants the shaders are written against.
std::string definesOf(const GlProgramKey& k) {
    std::string text;
    // Booleans become the words true and false, which the shaders use as constant initialisers.
    auto flag = [&](const char* name, bool on) { text += std::string("#define ") + name + (on ? " true\n" : " false\n"); };
    auto number = [&](const char* name, int value) {
        text += std::string("#define ") + name + " " + std::to_string(value) + "\n";
    };
    flag("PRETRANSFORMED", k.pretransformed);
    flag("HAS_NORMAL", k.hasNormal);
    flag("HAS_DIFFUSE", k.hasDiffuse);
    flag("HAS_SPECULAR", k.hasSpecular);
    flag("LIGHTING", k.lighting);
    flag("COLOR_VERTEX", k.colorVertex);
    flag("NORMALIZE_NORMALS", k.normalizeNormals);
    flag("LIGHT_ON", k.lightOn);
    number("DIFFUSE_SOURCE", k.diffuseSource);
    number("AMBIENT_SOURCE", k.ambientSource);
    number("EMISSIVE_SOURCE", k.emissiveSource);
    number("FOG_MODE", k.fogMode);
    // Fog mode 0 means no fog: only a true FOG_ON makes the fragment shader mix in the fog colour.
    flag("FOG_ON", k.fogMode != 0);
    flag("HAS_TEXTURE", k.hasTexture);
    number("COLOR_OP", k.colorOp);
    number("COLOR_ARG1", k.colorArg1);
    number("COLOR_ARG2", k.colorArg2);
    number("ALPHA_OP", k.alphaOp);
    number("ALPHA_ARG1", k.alphaArg1);
    number("ALPHA_ARG2", k.alphaArg2);
    // Alpha function 0 means no alpha test, so passes() is never reached then.
    flag("ALPHA_TEST", k.alphaFunc != 0);
    number("ALPHA_FUNC", k.alphaFunc);
    return text;
}

}  // namespace

// Fields go in from the top down, each shifted left by the next one's width, for 55 bits in all;
// pretransformed alone ends at bit 54. Each value is cut to its width, so keys map to distinct
// numbers only while their fields fit those widths.
std::uint64_t GlProgramKey::packed() const {
    std::uint64_t bits = 0;
    auto put = [&bits](std::uint64_t value, int width) { bits = (bits << width) | (value & ((1u << width) - 1)); };
    put(pretransformed, 1);
    put(hasNormal, 1);
    put(hasDiffuse, 1);
    put(hasSpecular, 1);
    put(lighting, 1);
    put(colorVertex, 1);
    put(normalizeNormals, 1);
    put(lightOn, 1);
    put(diffuseSource, 2);
    put(ambientSource, 2);
    put(emissiveSource, 2);
    put(fogMode, 2);
    put(hasTexture, 1);
    // Five bits hold an operation up to 31; six hold an argument's source together with its 16 and
    // 32 modifier bits.
    put(colorOp, 5);
    put(colorArg1, 6);
    put(colorArg2, 6);
    put(alphaOp, 5);
    put(alphaArg1, 6);
    put(alphaArg2, 6);
    put(alphaFunc, 4);
    return bits;
}

// Compiles both stages with the same head and links them; on any failure everything made so far is
// deleted, 0 is returned and `error` names the step that failed.
GLuint linkProgram(const std::string& head, const char* vertexBody, const char* fragmentBody, std::string& error) {
    GLuint vertex = compile(GL_VERTEX_SHADER, head, vertexBody, error);
    if (!vertex) return 0;
    GLuint fragment = compile(GL_FRAGMENT_SHADER, head, fragmentBody, error);
    if (!fragment) {
        glDeleteShader(vertex);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    // Attached shaders are only marked for deletion here, and the driver frees them with the
    // program.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    if (!built(program, true, "link: ", error)) {
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

bool GlProgram::build(const GlProgramKey& key, std::string& error) {
    program_ = linkProgram(definesOf(key) + kUniformBlock, kVertexShader, kFragmentShader, error);
    if (!program_) return false;
    // Every program reads its uniforms from the range bound at one binding
    // point; a program whose shaders use none of them has no block.
    const GLuint block = glGetUniformBlockIndex(program_, "Uniforms");
    if (block != GL_INVALID_INDEX) {
        GLint size = 0;
        glGetActiveUniformBlockiv(program_, block, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
        // A block larger than GlUniformBlock means the GLSL layout and the C++ struct disagree, so
        // the program is refused and the error gives both sizes.
        if (size < 0 || std::uint32_t(size) > sizeof(GlUniformBlock)) {
            error = "link: the uniform block takes " + std::to_string(size) + " bytes, not " +
                    std::to_string(sizeof(GlUniformBlock));
            return false;
        }
        glUniformBlockBinding(program_, block, kUniformBinding);
    }
    // uTexture keeps its initial value 0: the texture is read through unit 0.
    return true;
}

GlProgram::~GlProgram() {
    // Deleting a program that is in use only marks it; the driver frees it once it is no longer
    // current.
    if (program_) glDeleteProgram(program_);
}

GlProgram* GlPrograms::find(const GlProgramKey& key, std::string& error) {
    const std::uint64_t packed = key.packed();
    // A repeated key costs only the packing. last_ must be set as well, so before the first
    // success the map is searched.
    if (packed == lastKey_ && last_) return last_;
    auto found = programs_.find(packed);
    if (found == programs_.end()) {
        auto program = std::make_unique<GlProgram>();
        // A failed build stores nothing and leaves last_ as it was, so the same key is built again
        // on its next call.
        if (!program->build(key, error)) return nullptr;
        // Each GlProgram is a heap object owned by the map, so the pointer returned stays valid as
        // more keys are added.
        found = programs_.emplace(packed, std::move(program)).first;
    }
    lastKey_ = packed;
    last_ = found->second.get();
    return last_;
}
