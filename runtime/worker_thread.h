// Threads of the runtime's services: every signal stays with the main thread.
#pragma once

#include <functional>
#include <optional>
#include <stop_token>
#include <thread>

namespace rt {

// Runs `body` on a thread of its own with every signal blocked, so that the handlers always
// run on the main thread. Returns the thread (joined when it goes, after a stop request that
// `body` sees in its token), or nothing when the system could not start one: the caller then
// does without. The caller's signal mask is as it was either way.
std::optional<std::jthread> startWorker(std::function<void(std::stop_token)> body);

// Moves the calling thread off processor `cpu` for the rest of its life, when it may run on
// another. A helper started for a short task calls it first with the processor its starter
// was on (sched_getcpu() before the start): a new thread can be placed on its starter's
// processor and take it from the starter until the scheduler moves one of them, which on a
// virtual machine has been seen to hold the starter for milliseconds.
void leaveCpu(int cpu);

// What starts a thread for startWorker(): std::jthread's constructor, which throws
// std::system_error when the system has no thread to give. Tests put in one that fails;
// returns the one it replaces. Not to be called while a worker is being started.
using ThreadStarter = std::function<std::jthread(std::function<void(std::stop_token)>)>;
ThreadStarter replaceThreadStarter(ThreadStarter starter);

}  // namespace rt
