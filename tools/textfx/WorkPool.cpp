/*
 * Runs submitted jobs on a fixed set of threads fed from one bounded queue. Submit adds jobs at
 * the back, Work takes them from the front, and one mutex guards the queue, the counters, the stop
 * flag and the stored exception. The first exception a job throws is kept until Wait or
 * RethrowFailure hands it to its caller; until then the workers discard queued jobs unrun.
 */
#include "WorkPool.h"

namespace tool {

// A queueLimit of 0 becomes 1, since Submit could otherwise never find room.
CWorkPool::CWorkPool(int threads, size_t queueLimit) : limit(queueLimit < 1 ? 1 : queueLimit) {
    for (int i = 0; i < (threads < 1 ? 1 : threads); ++i) {
        workers.emplace_back([this] { Work(); });
    }
}

CWorkPool::~CWorkPool() {
    {
        // Reached with jobs still queued only on an error: they are dropped.
        std::lock_guard<std::mutex> guard(lock);
        queue.clear();
        stopping = true;
    }
    space.notify_all();
    wake.notify_all();
    for (std::thread& t : workers) {
        t.join();
    }
}

void CWorkPool::Submit(std::function<void()> job) {
    std::unique_lock<std::mutex> guard(lock);
    space.wait(guard, [this] { return queue.size() < limit; });
    queue.push_back(std::move(job));
    wake.notify_one();
}

void CWorkPool::Wait() {
    std::unique_lock<std::mutex> guard(lock);
    // Work pops a job and raises running under one lock, so this cannot turn true between the two
    // steps.
    idle.wait(guard, [this] { return queue.empty() && running == 0; });
    if (failure) {
        std::exception_ptr f = failure;
        failure = nullptr;
        std::rethrow_exception(f);
    }
}

void CWorkPool::RethrowFailure() {
    std::lock_guard<std::mutex> guard(lock);
    if (failure) {
        std::exception_ptr f = failure;
        failure = nullptr;
        std::rethrow_exception(f);
    }
}

size_t CWorkPool::Finished() const {
    std::lock_guard<std::mutex> guard(lock);
    return finished;
}

void CWorkPool::Work() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> guard(lock);
            wake.wait(guard, [this] { return stopping || !queue.empty(); });
            // Empty here means stopping, as the wait otherwise ends only with a job queued.
            if (queue.empty()) {
                return;
            }
            job = std::move(queue.front());
            queue.pop_front();
            ++running;
        }
        space.notify_one();
        std::exception_ptr thrown;
        try {
            // After a failure the rest of the queue is drained without running it.
            bool skip;
            {
                std::lock_guard<std::mutex> guard(lock);
                skip = failure != nullptr;
            }
            if (!skip) {
                job();
            }
        } catch (...) {
            thrown = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> guard(lock);
            if (thrown && !failure) {
                failure = thrown;
            }
            --running;
            // Jobs that threw or were skipped count too.
            ++finished;
        }
        idle.notify_all();
    }
}

} // namespace tool
