#ifndef TARNWELL_CHECK_PARALLEL_FOR_H_
#define TARNWELL_CHECK_PARALLEL_FOR_H_

#include <cstddef>
#include <functional>

namespace check {

// Calls produce(i) for every i from 0 to count - 1 on up to `threads`
// threads (the caller's among them), and consume(i) on the caller's thread
// in the order of i, each once produce(i) has returned. While the caller
// consumes, the other threads go on producing, at most `ahead` items beyond
// the first one not yet consumed: produce(i) may fill slot i % ahead of a
// ring that consume(i) empties, which bounds the memory held. The caller
// produces too whenever the item it waits for is not ready.
//
// produce calls run at the same time as each other and as consume, so
// produce must touch nothing but what belongs to its i. If produce(i)
// throws, its exception is rethrown once every earlier item is consumed,
// instead of calling consume(i); if consume throws, its exception is
// rethrown. Either way the other threads have stopped by then, and no
// later item is consumed.
void ParallelForInOrder(std::size_t count, unsigned threads, std::size_t ahead,
                        const std::function<void(std::size_t)>& produce,
                        const std::function<void(std::size_t)>& consume);

// The threads worth using on this machine: one per processor, at least one.
unsigned WorkerThreads();

}  // namespace check

#endif  // TARNWELL_CHECK_PARALLEL_FOR_H_
