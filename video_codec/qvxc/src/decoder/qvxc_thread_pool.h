// A small fixed-size worker pool for the codec library's clip decoder.
//
// submit() returns a future that carries the task's result or exception; wait() blocks until
// every task submitted so far has finished; the destructor runs the queued tasks to the end and
// joins the workers. Tasks must not submit to or wait on their own pool.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace QVX {

class ThreadPool {
public:
    explicit ThreadPool(size_t threads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    size_t threadCount() const { return workers_.size(); }

    template <typename F>
    auto submit(F&& task) -> std::future<std::invoke_result_t<std::decay_t<F>>> {
        using R = std::invoke_result_t<std::decay_t<F>>;
        auto packaged = std::make_shared<std::packaged_task<R()>>(std::forward<F>(task));
        std::future<R> result = packaged->get_future();
        enqueue([packaged] { (*packaged)(); });
        return result;
    }

    void wait();

private:
    void enqueue(std::function<void()> job);
    void run();

    std::mutex mutex_;                 // guards everything below
    std::condition_variable wake_;     // workers: a job arrived or the pool stops
    std::condition_variable idle_;     // wait(): the last running job finished
    std::deque<std::function<void()>> queue_;
    size_t running_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_;  // written only by the constructor and destructor
};

}  // namespace QVX
