#ifndef TARNWELL_CHECK_PARALLEL_FOR_H_
#define TARNWELL_CHECK_PARALLEL_FOR_H_

#include <cstddef>
#include <functional>

namespace check {

// Calls produce(i) for every i from 0 to count - 1 on up to `threads`
// threads (the caller's among them), and consume(i) on the caller's thread
// in the order of i, each once produce(i) has returned. First the caller
// runs `prepare` (if given) while the other threads begin producing. While
// the caller consumes, the other threads go on producing, at most `ahead`
// items beyond the first one not yet consumed: produce(i) may fill slot
// i % ahead of a ring that consume(i) empties, which bounds the memory
// held. The caller produces too whenever the item it waits for is not
// ready.
//
// produce calls run at the same time as each other and as prepare and
// consume, so produce must touch nothing but what belongs to its i. If
// prepare throws, or produce(i) once every earlier item is consumed
// (instead of consume(i)), or consume, the exception is rethrown once the
// other threads have stopped, and no later item is consumed.
void ParallelForInOrder(std::size_t count, unsigned threads, std::size_t ahead,
                        const std::function<void()>& prepare,
                        const std::function<void(std::size_t)>& produce,
                        const std::function<void(std::size_t)>& consume);

// The threads worth using on this machine: one per processor, at least one.
unsigned WorkerThreads();

}  // namespace check

#endif  // TARNWELL_CHECK_PARALLEL_FOR_H_
