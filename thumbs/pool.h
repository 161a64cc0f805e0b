// The worker processes that make thumbnails: one job at a time each, the next job given to
// whichever worker answers first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "thumbs/protocol.h"

namespace thumbs {

// The worker program: $CORVIK_THUMBNAILER when set; else, from the running executable's real
// folder, ../libexec/corvik/corvik-thumbnailer (installed) or corvik-thumbnailer beside it
// (the build tree), the latter when neither is there (its start then fails, naming it).
std::string thumbnailerPath();

// The processors this process may run on.
int processorCount();

// The address space each of `workers` workers may take: its share of the machine's memory,
// but never less than a worker needs to start and read an ordinary picture.
std::int64_t workerMemoryLimit(int workers);

struct PoolRun {
  std::string failure;   // a worker that could not start or answered nonsense
  bool stopped = false;  // a callback said to stop
};

struct PoolCalls {
  // Each job's answer as it comes; false stops the run (workers are ended at once).
  std::function<bool(std::size_t job, const Answer& answer)> answered;
  // Called when no answer has come for a while; false stops the run as well.
  std::function<bool()> waiting;
  // A job not answered in this time has its worker killed and replaced, and is answered as
  // Retry: a picture that sends the worker into a loop does not hold up the run for ever.
  int jobLimitMs = 60000;
  // A worker that has not said it is ready in this time is replaced once; then the run fails.
  int readyLimitMs = 10000;
  // The store folder each worker gets as its descriptor kStoreFd; -1 gives it none.
  int storeFd = -1;
  // The address space each worker limits itself to (kMemoryLimitOption); 0 sets none.
  std::int64_t memoryLimit = 0;
};

// Runs every job on at most `workers` processes of `program`. A worker that ends in the middle
// of a job (a picture that crashed it) has that job answered as Retry and is replaced. Every
// worker has ended, and has been waited for, when this returns.
PoolRun runJobs(const std::string& program, const std::vector<Job>& jobs, int workers, const PoolCalls& calls);

}  // namespace thumbs
