/*
 * Packs bytes into a 4-byte length header followed by records, each one run count byte and one
 * 4-byte unit, and unpacks them. encode splits the input into 4-byte units, zero-pads the last and
 * merges equal neighbours up to kMaxRun per record. expand checks the header and the record
 * layout, then writes the units back, cutting the last to the header's length. Both return the
 * bytes written, 0 for null or empty input, and -1 on failure.
 */
#include "services/RunLengthCodec.h"

#include <algorithm>
#include <cstring>

namespace run_length {
namespace {
void putRecord(std::uint8_t* out, std::uint32_t run, const std::uint8_t* unit) {
    out[0] = static_cast<std::uint8_t>(run);
    std::memcpy(out + 1, unit, 4);
}

// Stores the reason only when the caller gave somewhere to put it; -1 is expand's single failure
// value.
std::int64_t fail(const char** error, const char* reason) {
    if (error) *error = reason;
    return -1;
}
}  // namespace

std::int64_t encode(const std::uint8_t* input, std::uint32_t length, std::uint8_t* out,
                    std::uint32_t capacity) {
    if (!input || length == 0) return 0;
    if (capacity < kHeaderSize) return -1;
    out[0] = static_cast<std::uint8_t>(length >> 24);
    out[1] = static_cast<std::uint8_t>(length >> 16);
    out[2] = static_cast<std::uint8_t>(length >> 8);
    out[3] = static_cast<std::uint8_t>(length);
    std::uint64_t size = kHeaderSize;

    // Units round up: a length of 10 gives 2 whole units and a third holding 2 input bytes and 2
    // zero bytes.
    std::uint32_t units = length / 4 + (length % 4 != 0 ? 1 : 0);
    auto unitAt = [&](std::uint32_t index, std::uint8_t* unit) {
        std::uint32_t start = index * 4;
        std::uint32_t count = length - start < 4 ? length - start : 4;
        std::memset(unit, 0, 4);
        std::memcpy(unit, input + start, count);
    };
    std::uint8_t current[4];
    std::uint8_t next[4];
    unitAt(0, current);
    std::uint32_t run = 1;
    // The pass where index equals units reads no unit and only writes out the run still open, so
    // the final run is never dropped.
    for (std::uint32_t index = 1; index <= units; ++index) {
        bool last = index == units;
        if (!last) unitAt(index, next);
        if (!last && run < kMaxRun && std::memcmp(current, next, 4) == 0) {
            ++run;
            continue;
        }
        // Checked in 64 bits before each record, so a full buffer returns -1 before anything is
        // written past capacity.
        if (size + kRecordSize > capacity) return -1;
        putRecord(out + size, run, current);
        size += kRecordSize;
        if (!last) {
            std::memcpy(current, next, 4);
            run = 1;
        }
    }
    return static_cast<std::int64_t>(size);
}

std::int64_t expand(const std::uint8_t* coded, std::uint32_t length, std::uint8_t* out,
                    std::uint32_t capacity, const char** error) {
    if (!coded || length == 0) return 0;
    if (length < kHeaderSize) return fail(error, "run-length header cut short");
    // Big-endian, the order encode wrote it in.
    std::uint32_t total = static_cast<std::uint32_t>(coded[0]) << 24 |
                          static_cast<std::uint32_t>(coded[1]) << 16 |
                          static_cast<std::uint32_t>(coded[2]) << 8 | coded[3];
    if (total > capacity) return fail(error, "run-length length exceeds the output buffer");
    if ((length - kHeaderSize) % kRecordSize != 0) return fail(error, "run-length record cut short");

    std::uint64_t written = 0;
    for (std::uint32_t position = kHeaderSize; position < length; position += kRecordSize) {
        std::uint32_t run = coded[position];
        const std::uint8_t* unit = coded + position + 1;
        if (run == 0) return fail(error, "run-length record with a zero run");
        // The run's whole units that fit, written as 4-byte stores; a unit
        // past the length means the records claim more than the header does,
        // and only the last unit may hang over by 1-3 bytes.
        const std::uint64_t room = total - written;
        // Example: total 10 with one record of run 3 gives room 10, so 2 whole units fill 8 bytes
        // and the third fits only as its first 2 bytes.
        const std::uint32_t whole = static_cast<std::uint32_t>(std::min<std::uint64_t>(run, room / 4));
        std::uint8_t* to = out + written;
        for (std::uint32_t i = 0; i < whole; ++i, to += 4) std::memcpy(to, unit, 4);
        written += std::uint64_t(whole) * 4;
        if (whole < run) {
            const std::uint64_t rest = total - written;
            if (rest == 0 || run - whole > 1) return fail(error, "run-length records exceed the length");
            std::memcpy(to, unit, static_cast<std::size_t>(rest));
            written = total;
        }
    }
    // Strings without the final partial unit stop at the last whole unit.
    if (written < total) {
        // A shortfall of 1 to 3 bytes is the tail of a padded unit and is filled with zeros; a
        // whole unit missing means records were lost.
        if (total - written >= 4)
            return fail(error, "run-length records fall short of the length");
        std::memset(out + written, 0, total - written);
    }
    return total;
}

}  // namespace run_length
