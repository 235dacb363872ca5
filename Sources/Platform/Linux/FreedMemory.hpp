#pragma once
// How the process's memory allocator keeps and hands back freed memory. A chord over a large
// desktop makes and frees its lists and pictures by the megabyte; taken from fresh pages each
// time, every page of them costs a fault and a zeroing, which was a good part of a chord. So the
// allocator keeps what is freed while the user works, and hands it back once the work is over.

namespace velvix::platform {

// Called once, before the toolkit starts: blocks of up to 32 MiB come from the allocator's heaps,
// up to 64 MiB free at a heap's end stay there, and at most two heaps are made.
void keepFreedMemoryWhileWorking();

// Hands the pages of freed memory back to the system: after a chord, once the user stopped
// switching, and after a rare large piece of work (a report of many thousands of tabs).
void returnFreedMemory();

}  // namespace velvix::platform
