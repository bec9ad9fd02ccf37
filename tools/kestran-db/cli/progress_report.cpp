#include "cli/progress_report.h"

#include <algorithm>
#include <iostream>

#include "cli/console.h"

namespace kestran::cli {

void ProgressReport::report(const std::string& text) {
    const std::lock_guard<std::mutex> lock(mutex_);
    anyReported_ = true;
    clearBar();
    std::cerr << text << '\n';
    drawBar();
}

void ProgressReport::list(const std::string& text) {
    const std::lock_guard<std::mutex> lock(mutex_);
    clearBar();
    std::cout << text << '\n';
    drawBar();
}

bool ProgressReport::anyReported() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return anyReported_;
}

void ProgressReport::start(std::size_t total, bool shown) {
    const std::lock_guard<std::mutex> lock(mutex_);
    total_ = total;
    done_ = 0;
    shown_ = shown;
    drawBar();
}

void ProgressReport::advance() {
    if (!shown_) return;
    const std::lock_guard<std::mutex> lock(mutex_);
    ++done_;
    const auto now = std::chrono::steady_clock::now();
    if (done_ == total_ || now - lastDrawn_ >= kRedrawInterval) drawBar();
}

void ProgressReport::finish() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (shown_) std::cerr << '\n' << std::flush;
    shown_ = false;
}

void ProgressReport::clearBar() {
    if (shown_ && drawnLength_ > 0) std::cerr << '\r' << std::string(drawnLength_, ' ') << '\r';
    drawnLength_ = 0;
}

// The line never reaches the terminal's last column (where it would wrap, and every
// redraw would then leave a line behind): the width is asked on every redraw, so a
// resized window gets a bar of its new width.
void ProgressReport::drawBar() {
    if (!shown_) return;
    lastDrawn_ = std::chrono::steady_clock::now();
    const std::string count = " " + std::to_string(done_) + '/' + std::to_string(total_);
    const unsigned columns = standardErrorColumns();
    const std::size_t room = columns == 0 ? kWidth + 3 + count.size() : columns - 1;
    std::string line;
    if (room >= kLeastWidth + 2 + count.size()) {
        const std::size_t width = std::min(kWidth, room - 2 - count.size());
        const std::size_t filled = total_ == 0 ? width : done_ * width / total_;
        line = "[" + std::string(filled, '#') + std::string(width - filled, ' ') + "]" + count;
    } else {
        line = count.substr(std::min<std::size_t>(1, count.size())).substr(0, room);
    }
    // Shorter than the last one (the window shrank): blank the rest.
    std::cerr << '\r' << line;
    if (line.size() < drawnLength_) std::cerr << std::string(drawnLength_ - line.size(), ' ') << '\r' << line;
    std::cerr << std::flush;
    drawnLength_ = line.size();
}

}  // namespace kestran::cli
