// Shows the finished frame, with the frame pacing before it.
#pragma once
#include "platform/HResult.h"

HRESULT presentFrame();
// The game reset's frame step draws nothing: the last frame's picture is
// shown again in its turn, paced as a frame, so that the reset and the new
// scene's first frame each have a shown frame of their own. No frame goes by
// for the scripts, the replay or the frame numbers. Nothing is shown before
// the first frame, on a frame a fast-forwarded replay skips, or while the
// device has lost its objects.
void presentHeldFrame();
