// Present's copy of the back buffer into the window: a draw of the back
// buffer's texture over the whole window, its rows flipped (the back buffer
// keeps its top row first, the window its bottom row). A framebuffer blit
// that flips is drawn by Mesa's software rasteriser through a quad whose
// vertices it copies into its upload buffer every frame, which it makes
// anew, a megabyte zeroed and faulted in, each time one fills; this draw
// makes its vertices in the shader from their numbers and reads nothing
// from a buffer.
#pragma once
#include <string>

#include "platform/gfx/GlContext.h"

class GlStateCache;

class GlPresentCopy {
public:
    // Builds the program and its objects on the current context; false with
    // the reason when the driver refuses the program.
    bool create(std::string& error);
    void destroy();
    // Draws `texture` over the window's back buffer of `width` x `height`,
    // texel for pixel when `sameSize`, filtered linearly otherwise. The
    // fixed states it needs are set through `gl`: the caller's next draw
    // sets its own again.
    void draw(GlStateCache& gl, GLuint texture, int width, int height, bool sameSize);

private:
    GLuint program_ = 0, vao_ = 0, sampler_ = 0;
    int filter_ = 0;  // the sampler's filter, 0 before the first draw
};
