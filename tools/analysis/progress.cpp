/*
 * Formats rates, durations and progress lines, and runs the thread that draws them. Workers only
 * raise done_; run() wakes at each interval and draws a snapshot of it. mutex_ and wake_ carry the
 * stop request from finish(), which joins the thread before it draws the final state itself.
 */
#include "progress.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <system_error>

namespace qsim::analysis {

std::string formatRate(double perSecond) {
    char text[32];
    // The unit is chosen before rounding: 1234567 gives "1.23 M/s", but 999999 gives "1000.0 k/s".
    if (perSecond >= 1e9)
        std::snprintf(text, sizeof text, "%.2f G/s", perSecond / 1e9);
    else if (perSecond >= 1e6)
        std::snprintf(text, sizeof text, "%.2f M/s", perSecond / 1e6);
    else if (perSecond >= 1e3)
        std::snprintf(text, sizeof text, "%.1f k/s", perSecond / 1e3);
    else
        std::snprintf(text, sizeof text, "%.0f /s", perSecond);
    return text;
}

std::string formatDuration(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return "?";
    // Rounding comes before the choice of format, so 3599.6 becomes 3600 and prints as "1:00:00",
    // not "59:60".
    auto s = static_cast<long long>(std::llround(seconds));
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
    return text;
}

std::string Progress::describe(const std::string &label, std::uint64_t done, std::uint64_t total,
                               double elapsed, int barWidth) {
    // An empty job counts as complete, and a count beyond total is held at 100%.
    double fraction = total ? std::min(1.0, static_cast<double>(done) / total) : 1.0;
    double rate = elapsed > 0 ? done / elapsed : 0.0;
    std::string text = label + " ";
    if (barWidth > 0) {
        int filled = static_cast<int>(fraction * barWidth);
        text += "[" + std::string(filled, '#') + std::string(barWidth - filled, '.') + "] ";
    }
    char numbers[160];
    // For 250 of 1000 after 5 s the rate is 50 per second and 750 / 50 leaves 15 s. With no rate
    // yet, NAN prints as "?".
    double left = rate > 0 ? (total - std::min(done, total)) / rate : NAN;
    std::snprintf(numbers, sizeof numbers, "%5.1f%% %llu/%llu  %s  elapsed %s  left %s",
                  100.0 * fraction, static_cast<unsigned long long>(done),
                  static_cast<unsigned long long>(total), formatRate(rate).c_str(),
                  formatDuration(elapsed).c_str(), formatDuration(left).c_str());
    return text + numbers;
}

Progress::Progress(std::string label, std::uint64_t total, std::FILE *out, Style style,
                   std::chrono::milliseconds interval, std::chrono::milliseconds delay)
    : label_(std::move(label)), total_(total), out_(out), style_(style), interval_(interval),
      delay_(delay), start_(std::chrono::steady_clock::now()) {
    if (style_ == Style::Auto) style_ = isatty(fileno(out_)) ? Style::Bar : Style::Lines;
    if (interval_.count() <= 0) {
        interval_ = std::chrono::milliseconds(style_ == Style::Bar ? 100 : 5000);
    }
    if (style_ == Style::Silent) return;
    // Without a drawing thread (the system refuses one) only the final state is shown.
    try {
        // Started last, when the style and interval that run() reads are settled.
        drawer_ = std::thread([this] { run(); });
    } catch (const std::system_error &) {
    }
}

Progress::~Progress() { finish(); }

void Progress::run() {
    std::unique_lock lock(mutex_);
    // wait_for gives up the lock while it sleeps and returns true only when stopping_ is set, so a
    // run shorter than the delay draws nothing here.
    if (delay_.count() > 0 && wake_.wait_for(lock, delay_, [this] { return stopping_; })) return;
    if (delay_.count() > 0) draw(false);
    while (!stopping_) {
        if (wake_.wait_for(lock, interval_, [this] { return stopping_; })) break;
        draw(false);
    }
}

void Progress::draw(bool final) {
    // Called by run() with the lock held, or by finish() after the join, so two threads do not
    // draw at once.
    drawn_ = true;
    double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    std::uint64_t done = done_.load(std::memory_order_relaxed);
    if (style_ == Style::Bar) {
        std::string text = describe(label_, done, total_, elapsed, 30);
        // \r and clear-to-end-of-line redraw the bar in place.
        std::fprintf(out_, "\r%s\x1b[K%s", text.c_str(), final ? "\n" : "");
    } else {
        std::fprintf(out_, "%s\n", describe(label_, done, total_, elapsed, 0).c_str());
    }
    std::fflush(out_);
}

void Progress::finish() {
    {
        std::lock_guard lock(mutex_);
        // Lets the destructor follow an explicit finish() without a second final line.
        if (finished_) return;
        finished_ = true;
        stopping_ = true;
    }
    wake_.notify_all();
    // The lock is released by now; run() needs it to wake up and leave.
    if (drawer_.joinable()) drawer_.join();
    if (style_ != Style::Silent && (drawn_ || delay_.count() == 0)) draw(true);
}

}  // namespace qsim::analysis
