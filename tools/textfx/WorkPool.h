// A small pool of worker threads with a bounded queue, for work that needs no
// module call (encoding): the module itself is only ever called from the
// main thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tool {

class CWorkPool {
public:
    // threads >= 1; Submit blocks while queueLimit jobs wait, which bounds memory.
    CWorkPool(int threads, size_t queueLimit);
    ~CWorkPool(); // drops queued jobs, waits for running ones
    CWorkPool(const CWorkPool&) = delete;
    CWorkPool& operator=(const CWorkPool&) = delete;

    void Submit(std::function<void()> job);
    // Waits until every job has run; rethrows the first exception a job threw.
    void Wait();
    size_t Finished() const;
    // Rethrows the first exception a job threw so far, if any.
    void RethrowFailure();

private:
    void Work();

    mutable std::mutex lock;
    std::condition_variable wake;
    std::condition_variable space;
    std::condition_variable idle;
    std::deque<std::function<void()>> queue;
    std::vector<std::thread> workers;
    size_t limit;
    size_t running = 0;
    size_t finished = 0;
    bool stopping = false;
    std::exception_ptr failure;
};

} // namespace tool
