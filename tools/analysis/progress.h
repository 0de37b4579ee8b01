// Progress report for long runs. On a terminal: one bar redrawn in place with the rate and the
// time left; otherwise (a log, a pipe, CI) a plain line at a fixed interval. A background
// thread draws, so workers only add to an atomic counter.
#ifndef QUILLET_TOOLS_ANALYSIS_PROGRESS_H
#define QUILLET_TOOLS_ANALYSIS_PROGRESS_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace qsim::analysis {

class Progress {
public:
    enum class Style { Auto, Bar, Lines, Silent };

    // Auto picks Bar when out is a terminal, else Lines. interval: time between redraws
    // (0 = 0.1 s for the bar, 5 s for lines). With a delay nothing is drawn before it has
    // passed, and a report that ends sooner leaves no trace (short runs stay quiet).
    Progress(std::string label, std::uint64_t total, std::FILE *out = stderr,
             Style style = Style::Auto, std::chrono::milliseconds interval = {},
             std::chrono::milliseconds delay = {});
    ~Progress();
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    void add(std::uint64_t n) { done_.fetch_add(n, std::memory_order_relaxed); }
    std::uint64_t done() const { return done_.load(std::memory_order_relaxed); }
    // Stops the drawing thread and prints the final state (count, elapsed time, mean rate).
    void finish();

    // The text of one report for done of total after elapsed seconds (shared by both styles).
    static std::string describe(const std::string &label, std::uint64_t done, std::uint64_t total,
                                double elapsedSeconds, int barWidth);

private:
    void draw(bool final);
    void run();

    std::string label_;
    std::uint64_t total_;
    std::FILE *out_;
    Style style_;
    std::chrono::milliseconds interval_;
    std::chrono::milliseconds delay_;
    std::chrono::steady_clock::time_point start_;
    bool drawn_ = false;  // something was drawn (the final state follows only then, with a delay)
    std::atomic<std::uint64_t> done_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool finished_ = false;
    std::thread drawer_;
};

// "1.23 M/s" style rate and "1:05" style durations, used in reports and tables.
std::string formatRate(double perSecond);
std::string formatDuration(double seconds);

}  // namespace qsim::analysis

#endif  // QUILLET_TOOLS_ANALYSIS_PROGRESS_H
