// What a measured play asks of the running game, set in the environment:
// VORLY_PLAY_KEYS names a key file whose keys are held frame step by frame
// step (KeyFeed.h), VORLY_FRAME_REPORT a file that gets one line for every
// shown frame (FrameReport.h); a relative name is taken from the folder the
// program was started in. The frame steps are counted here from the
// program's first, 0, for them and for the frame captures
// (FrameCaptureSchedule.h). Without the probes each frame step pays that
// count and one test.
#pragma once

// Reads the variables; a file that cannot be read or written gets one stderr
// line and its probe is left out.
void installPlayProbesFromEnvironment();
// Around each frame step of the message loop.
void beforeFrameStep();
void afterFrameStep();
