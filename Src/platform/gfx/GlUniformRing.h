// The programs' uniform values, written one block after another into one
// buffer object made once at the device's start and reused lap after lap.
// Values in a program's default uniform block would be copied by the
// driver into a fresh upload buffer at every draw that follows a change
// or a switch of programs; Mesa's software rasteriser then makes a new
// megabyte buffer, zeroed and faulted in, each time the last one is full,
// a hitch every twenty seconds of play. Here a block is written into
// storage that is never re-made, mapped without synchronising, and bound
// as a range for the draws that follow. Before a lap writes over a
// range, the fence that followed the last writes there is waited on (long
// passed in play: a lap takes many frames). A fence is set at a frame's end
// only once an eighth of the ring has been written since the last one: each
// fence makes the software rasteriser flush and wake its threads, a cost
// the frames between need not pay.
#pragma once
#include <cstdint>
#include <deque>

#include "platform/gfx/GlContext.h"

class GlUniformRing {
public:
    // Makes the buffer of `bytes` (on the current context), blocks starting
    // on multiples of `alignment`.
    void create(std::uint32_t bytes, std::uint32_t alignment);
    // Deletes the buffer and the fences (on the current context).
    void destroy();
    // Copies `size` bytes (at most the ring's) into the ring and binds them
    // at uniform binding point `binding` for the draws that follow.
    void write(const void* data, std::uint32_t size, GLuint binding);
    // After a frame's last draw: a fence for what the frames since the last
    // fence wrote, once that is an eighth of the ring.
    void endFrame();
    // Where the next block would start, counted from the first byte ever
    // written (laps included): tests see a lap go round.
    std::uint64_t position() const { return position_; }

private:
    // Returns once every block written before absolute position `end`
    // minus the ring's size has been read by the draws that used it.
    void waitForRoom(std::uint64_t end);
    // A fence for everything written so far.
    void mark();

    struct Mark {
        GLsync fence;
        std::uint64_t end;  // what was written before the fence
    };
    // Fences older than this many are let go: a later one covers them.
    static constexpr std::size_t kMaxMarks = 4;
    static constexpr std::uint64_t kMarksPerLap = 8;

    GLuint buffer_ = 0;
    std::uint64_t size_ = 0;
    std::uint64_t alignment_ = 1;
    std::uint64_t position_ = 0;
    std::uint64_t marked_ = 0;     // the end of the last mark
    std::uint64_t completed_ = 0;  // what is known to be read
    std::deque<Mark> marks_;
};
