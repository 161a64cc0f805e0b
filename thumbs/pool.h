// The worker processes that make thumbnails: one job at a time each, the next job given to
// whichever worker answers first.
#pragma once

#include <cstddef>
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

struct PoolRun {
  std::string failure;   // a worker that could not start or answered nonsense
  bool stopped = false;  // a callback said to stop
};

struct PoolCalls {
  // Each job's answer as it comes; false stops the run (workers are ended at once).
  std::function<bool(std::size_t job, const Answer& answer)> answered;
  // Called when no answer has come for a while; false stops the run as well.
  std::function<bool()> waiting;
};

// Runs every job on at most `workers` processes of `program`. A worker that ends in the middle
// of a job (a picture that crashed it) has that job answered as Kept and is replaced.
PoolRun runJobs(const std::string& program, const std::vector<Job>& jobs, int workers, const PoolCalls& calls);

}  // namespace thumbs
