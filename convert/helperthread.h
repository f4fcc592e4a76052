// One thread that runs a job at a time beside its owner, kept for a whole batch.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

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

    // Returns once no job runs.
    void Wait() {
        std::unique_lock<std::mutex> lock(FMutex);
        FChanged.wait(lock, [this] { return !FJob; });
    }

  private:
    void Loop() {
        std::unique_lock<std::mutex> lock(FMutex);
        for (;;) {
            FChanged.wait(lock, [this] { return FQuit || FJob; });
            if (FQuit) return;
            lock.unlock();
            FJob();
            lock.lock();
            FJob = nullptr;
            FChanged.notify_all();
        }
    }

    std::mutex FMutex;
    std::condition_variable FChanged;
    std::function<void()> FJob;
    bool FQuit = false;
    std::thread FThread; // last: it starts on the members above
};

} // namespace convert
