/*
 * Draws a texture over the whole window with a four-vertex strip. The vertex shader makes the
 * corners from gl_VertexID: 0 to 3 give (0,0), (1,0), (0,1) and (1,1), and texture t is 1 - y, so
 * the texture's first row lands at the window's top. create must run on the current context before
 * draw. destroy zeroes the names, so calling it again deletes nothing.
 */
#include "platform/gfx/GlPresentCopy.h"

#include "platform/gfx/GlProgram.h"
#include "platform/gfx/GlStateCache.h"
// Last: counts the OpenGL calls below.
#include "platform/gfx/GlCounted.h"

namespace {

// Vertices 0 to 3 of a strip over the whole window; the texture's first
// row (the picture's top) at the window's top.
const char* const kVertexShader = R"(out vec2 vTexCoord;
void main() {
    vec2 corner = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
    vTexCoord = vec2(corner.x, 1.0 - corner.y);
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* const kFragmentShader = R"(in vec2 vTexCoord;
uniform sampler2D uPicture;
out vec4 fragColor;
void main() { fragColor = texture(uPicture, vTexCoord); }
)";

}  // namespace

bool GlPresentCopy::create(std::string& error) {
    program_ = linkProgram(std::string(), kVertexShader, kFragmentShader, error);
    if (!program_) return false;
    // Core profile draws need a vertex array bound, even one with no attributes.
    glGenVertexArrays(1, &vao_);
    glGenSamplers(1, &sampler_);
    // Clamping keeps linear filtering at an edge from blending in the opposite edge's texels.
    glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return true;
}

void GlPresentCopy::destroy() {
    if (program_) glDeleteProgram(program_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (sampler_) glDeleteSamplers(1, &sampler_);
    program_ = vao_ = sampler_ = 0;
}

void GlPresentCopy::draw(GlStateCache& gl, GLuint texture, int width, int height, bool sameSize) {
    // filter_ starts at 0, which is neither filter, so the first draw always sets the sampler's
    // filters.
    const int filter = sameSize ? GL_NEAREST : GL_LINEAR;
    if (filter != filter_) {
        glSamplerParameteri(sampler_, GL_TEXTURE_MIN_FILTER, filter);
        glSamplerParameteri(sampler_, GL_TEXTURE_MAG_FILTER, filter);
        filter_ = filter;
    }
    // States a previous draw left on would change the copy, so each is set through the cache,
    // which sends only those that differ.
    gl.enable(GL_BLEND, false);
    gl.enable(GL_DEPTH_TEST, false);
    gl.enable(GL_STENCIL_TEST, false);
    gl.enable(GL_CULL_FACE, false);
    gl.enable(GL_SCISSOR_TEST, false);
    gl.polygonMode(GL_FILL);
    gl.colorMask(true, true, true, true);
    gl.viewport(0, 0, width, height);
    gl.useProgram(program_);
    gl.bindVertexArray(vao_);
    gl.bindTexture(texture);
    gl.bindSampler(sampler_);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}
