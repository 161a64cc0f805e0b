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

// What starts a thread for startWorker(): std::jthread's constructor, which throws
// std::system_error when the system has no thread to give. Tests put in one that fails;
// returns the one it replaces. Not to be called while a worker is being started.
using ThreadStarter = std::function<std::jthread(std::function<void(std::stop_token)>)>;
ThreadStarter replaceThreadStarter(ThreadStarter starter);

}  // namespace rt
