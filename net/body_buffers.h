#ifndef NET_BODY_BUFFERS_H_
#define NET_BODY_BUFFERS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

// Large download bodies kept for the next downloads. A fresh buffer of hundreds of MiB costs
// the kernel's zeroing of every page on first touch, which on some machines takes longer than
// the transfer itself; a finished download's buffer is given back here and the next large body
// is received into it. At most two are kept, as two downloads run at a time; a take always
// removes one, so that kept buffers and buffers in use together stay at two for two workers.
// Any thread.

// A buffer of capacity `size` or more, emptied, when one is kept; otherwise an empty vector with
// no capacity (and the largest kept buffer, too small for `size`, is released).
std::vector<uint8_t> TakeBodyBuffer(size_t size);

// Keeps `buffer` for a later take when it is large (32 MiB of capacity or more); the smallest of
// three is released. Smaller buffers are released at once.
void GiveBodyBuffer(std::vector<uint8_t>&& buffer);

// Releases every kept buffer.
void ReleaseBodyBuffers();

// The capacities of the kept buffers, smallest first.
std::vector<size_t> KeptBodyBufferCapacities();

#endif  // NET_BODY_BUFFERS_H_
