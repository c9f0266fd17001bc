#include "platform/gfx/GlUniformRing.h"

#include <cstring>
// Last: counts the OpenGL calls below.
#include "platform/gfx/GlCounted.h"

void GlUniformRing::create(std::uint32_t bytes, std::uint32_t alignment) {
    size_ = bytes;
    alignment_ = alignment ? alignment : 1;
    glGenBuffers(1, &buffer_);
    glBindBuffer(GL_UNIFORM_BUFFER, buffer_);
    glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(size_), nullptr, GL_STREAM_DRAW);
}

void GlUniformRing::destroy() {
    for (const Mark& mark : marks_) glDeleteSync(mark.fence);
    marks_.clear();
    if (buffer_) glDeleteBuffers(1, &buffer_);
    buffer_ = 0;
}

void GlUniformRing::write(const void* data, std::uint32_t size, GLuint binding) {
    if (!buffer_ || size == 0 || size > size_) return;
    // Offsets are aligned from the buffer's start, whatever the ring's size.
    std::uint64_t lap = position_ / size_;
    std::uint64_t offset = (position_ % size_ + alignment_ - 1) / alignment_ * alignment_;
    // A block never wraps: one that would pass the end starts the next lap.
    if (offset + size > size_) {
        ++lap;
        offset = 0;
    }
    const std::uint64_t start = lap * size_ + offset;
    waitForRoom(start + size);
    glBindBuffer(GL_UNIFORM_BUFFER, buffer_);
    void* mapped = glMapBufferRange(GL_UNIFORM_BUFFER, GLintptr(offset), GLsizeiptr(size),
                                    GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
    // A map that fails, or storage lost while mapped, is written in place.
    if (!mapped || (std::memcpy(mapped, data, size), !glUnmapBuffer(GL_UNIFORM_BUFFER)))
        glBufferSubData(GL_UNIFORM_BUFFER, GLintptr(offset), GLsizeiptr(size), data);
    glBindBufferRange(GL_UNIFORM_BUFFER, binding, buffer_, GLintptr(offset), GLsizeiptr(size));
    position_ = start + size;
}

void GlUniformRing::endFrame() {
    if (!buffer_ || position_ - marked_ < size_ / kMarksPerLap) return;
    mark();
}

void GlUniformRing::mark() {
    if (position_ == marked_) return;
    marks_.push_back({glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0), position_});
    marked_ = position_;
    if (marks_.size() > kMaxMarks) {
        glDeleteSync(marks_.front().fence);
        marks_.pop_front();
    }
}

void GlUniformRing::waitForRoom(std::uint64_t end) {
    if (end <= size_) return;  // the first lap
    const std::uint64_t needed = end - size_;
    if (needed <= completed_) return;
    // Marks before the one that covers `needed` are passed once it is.
    while (!marks_.empty() && marks_.front().end < needed) {
        glDeleteSync(marks_.front().fence);
        marks_.pop_front();
    }
    // One frame wrote more than the ring holds: fence what it wrote so far.
    if (marks_.empty()) mark();
    const Mark oldest = marks_.front();
    marks_.pop_front();
    for (;;) {
        const GLenum status = glClientWaitSync(oldest.fence, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000ull);
        if (status != GL_TIMEOUT_EXPIRED) break;
    }
    glDeleteSync(oldest.fence);
    completed_ = oldest.end;
}
