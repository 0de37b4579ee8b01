// Splits [0, total) into chunks that a pool of threads takes one at a time, so that uneven
// chunk costs still keep every core busy. Each thread has an index for its own partial result.
#ifndef QUILLET_TOOLS_ANALYSIS_PARALLEL_H
#define QUILLET_TOOLS_ANALYSIS_PARALLEL_H

#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "progress.h"

namespace qsim::analysis {

// Number of worker threads to use when the caller asks for 0: every core.
unsigned defaultThreadCount();

// Calls body(begin, end, thread_index) for consecutive chunks of at most chunk values until
// [0, total) is covered, on threads threads (thread_index < threads; fewer when the system
// cannot start them all). Adds each finished chunk
// to progress when given. The first exception thrown by a body stops the remaining chunks and
// is rethrown here.
template <typename Body>
void parallelChunks(std::uint64_t total, std::uint64_t chunk, unsigned threads, Body &&body,
                    Progress *progress = nullptr) {
    if (threads == 0) threads = defaultThreadCount();
    if (chunk == 0) chunk = 1;
    std::atomic<std::uint64_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr error;
    std::mutex errorMutex;
    auto work = [&](unsigned index) {
        try {
            while (!failed.load(std::memory_order_relaxed)) {
                std::uint64_t begin = next.fetch_add(chunk, std::memory_order_relaxed);
                if (begin >= total) break;
                std::uint64_t end = total - begin < chunk ? total : begin + chunk;
                body(begin, end, index);
                if (progress) progress->add(end - begin);
            }
        } catch (...) {
            std::lock_guard lock(errorMutex);
            if (!error) error = std::current_exception();
            failed = true;
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    for (unsigned i = 1; i < threads; ++i) {
        // A thread the system refuses (a memory or thread limit) leaves its share to the others.
        try {
            pool.emplace_back(work, i);
        } catch (const std::system_error &) {
            break;
        }
    }
    work(0);
    for (auto &thread : pool) thread.join();
    if (error) std::rethrow_exception(error);
}

}  // namespace qsim::analysis

#endif  // QUILLET_TOOLS_ANALYSIS_PARALLEL_H
