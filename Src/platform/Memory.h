// Advice to the operating system about how the engine uses a memory region,
// and the C library's heap settings every program of ours runs with.
#pragma once
#include <cstddef>
#include <cstdint>

// Asks for the whole pages inside [start, start + bytes) to be backed by large
// pages where the system offers them. Only advice: the contents are
// unchanged, and a system without large pages, a region too small to hold a
// whole page or a refusal leaves the region as it is.
void adviseLargePages(void* start, std::size_t bytes);

// Makes the whole pages inside [start, start + bytes) resident now, as if
// written, so that their first use later takes no page fault (nor the pause
// of putting a large page together). The contents are unchanged.
void populatePages(void* start, std::size_t bytes);

// Fixes the C library's heap thresholds for the whole process; called first
// thing in main by the game, the tools and the benchmarks alike, so that
// each runs the same heap. The software rasteriser allocates and frees
// buffers of some megabytes every frame: with glibc's defaults their storage
// is mapped afresh or the heap's top given back after each draw and grown
// again for the next, so a frame pays hundreds of page faults and the
// kernel's clearing of the pages. Blocks below 32 MiB come from the heap,
// and up to 256 MiB free at its top stays for the next allocation.
void setUpProcessHeap();
// The same through `setOption` in mallopt's place (tests see what is asked
// for, whatever allocator the build runs).
using HeapOption = int (*)(int parameter, int value);
void setUpProcessHeapWith(HeapOption setOption);

// The page faults the calling thread has taken since it started that needed
// no read from the disk (minor faults: pages mapped, cleared or shared).
std::uint64_t threadMinorFaults();
