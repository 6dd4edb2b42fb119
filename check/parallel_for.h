#ifndef TARNWELL_CHECK_PARALLEL_FOR_H_
#define TARNWELL_CHECK_PARALLEL_FOR_H_

#include <cstddef>
#include <functional>

namespace check {

// Calls work(i) once for every i from 0 to count - 1, on up to `threads`
// threads (the caller's among them), and returns when all calls are done.
// The calls may run in any order and at the same time, so work must touch
// nothing but what belongs to its i. If calls throw, the first exception is
// rethrown once all threads have stopped; the remaining i may be left out.
void ParallelFor(std::size_t count, unsigned threads,
                 const std::function<void(std::size_t)>& work);

// The threads worth using on this machine: one per processor, at least one.
unsigned WorkerThreads();

}  // namespace check

#endif  // TARNWELL_CHECK_PARALLEL_FOR_H_
