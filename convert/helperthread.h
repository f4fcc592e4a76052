// One thread that runs a job at a time beside its owner, kept for a whole batch. A
// job once started is always run, also when the owner goes, and what it throws
// reaches the owner at its next wait.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace convert {

class THelperThread {
  public:
    THelperThread() : FThread([this] { Loop(); }) {}
    THelperThread(const THelperThread&) = delete;
    THelperThread& operator=(const THelperThread&) = delete;
    ~THelperThread() {
        {
            const std::lock_guard<std::mutex> lock(FMutex);
            FQuit = true;
        }
        FChanged.notify_all();
        FThread.join();
    }

    // Starts a job; the one before must have been waited for.
    void Run(std::function<void()> job) {
        {
            const std::lock_guard<std::mutex> lock(FMutex);
            FJob = std::move(job);
        }
        FChanged.notify_all();
    }

    // Returns once no job runs; throws what the job threw.
    void Wait() {
        std::unique_lock<std::mutex> lock(FMutex);
        FChanged.wait(lock, [this] { return !FJob; });
        if (FFailure) std::rethrow_exception(std::exchange(FFailure, nullptr));
    }

  private:
    void Loop() {
        std::unique_lock<std::mutex> lock(FMutex);
        for (;;) {
            FChanged.wait(lock, [this] { return FQuit || FJob; });
            // A job waiting is run before the thread ends: its owner counts on it.
            if (!FJob) return;
            lock.unlock();
            std::exception_ptr failure;
            try {
                FJob();
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            FJob = nullptr;
            FFailure = failure;
            FChanged.notify_all();
        }
    }

    std::mutex FMutex;
    std::condition_variable FChanged;
    std::function<void()> FJob;
    std::exception_ptr FFailure;
    bool FQuit = false;
    std::thread FThread; // last: it starts on the members above
};

} // namespace convert
