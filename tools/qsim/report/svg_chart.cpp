/*
 * Draws a Chart as one SVG text. A first pass over all series finds the range of the finite
 * points, which settle widens where needed; Frame then maps values to pixels for everything drawn
 * after it. Grid and labels come first, then the data clipped to the plot area in the order of the
 * series, so later ones lie on top, and last the legend in the right margin. Points that are not
 * finite are left out throughout and break a line in two.
 */
#include "svg_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "markup_text.h"

namespace qsim::tool {
namespace {

// The right margin is the widest because it holds the legend.
constexpr double kLeft = 70, kRight = 170, kTop = 28, kBottom = 42;  // margins in pixels
// Limits the circles of one series, and so the size of the text; points beyond it are not drawn.
constexpr std::size_t kMaxMarkers = 2000;

// One decimal, a tenth of a pixel, keeps long paths short.
std::string px(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

// Starts inside out, so that the first value sets both ends and lo > hi still means that nothing
// was added.
struct Range {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    void add(double v) {
        if (!std::isfinite(v)) return;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // A flat or empty range gets a width of its own; with room, 5 % on each side, so that
    // nothing is drawn on the frame.
    void settle(bool room) {
        // Afterwards hi > lo holds, which ticks and Frame need for their logarithm and divisions.
        // An empty range becomes 0 to 1 and a flat one at 0 becomes -1 to 1; a flat one at 5
        // becomes 4.5 to 5.5, and with room 4.45 to 5.55.
        if (lo > hi) lo = 0, hi = 1;
        if (lo == hi) {
            double pad = lo == 0 ? 1 : std::fabs(lo) * 0.1;
            lo -= pad;
            hi += pad;
        }
        if (!room) return;
        const double pad = (hi - lo) * 0.05;
        lo -= pad;
        hi += pad;
    }
};

// Tick positions at 1, 2 or 5 times a power of ten, about five of them.
std::vector<double> ticks(const Range &r) {
    // Takes the first of 1, 2, 5 and 10 times the power that is no smaller than a fifth of the
    // range. For 0 to 7, raw is 1.4 and power 1, so the step is 2 and the ticks are 0, 2, 4 and 6.
    double raw = (r.hi - r.lo) / 5;
    double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = power;
    for (double f : {2.0, 5.0, 10.0}) {
        if (step >= raw) break;
        step = f * power;
    }
    std::vector<double> out;
    // The small tolerance keeps a last tick that rounding in the repeated sum has pushed just past
    // the end, and turns a tick that should be zero but is not quite into a plain 0.
    for (double v = std::ceil(r.lo / step) * step; v <= r.hi + step * 1e-9; v += step)
        out.push_back(std::fabs(v) < step * 1e-9 ? 0.0 : v);
    return out;
}

std::string tickText(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

struct Frame {
    Range x, y;
    double width, height;
    double sx(double v) const {
        return kLeft + (v - x.lo) / (x.hi - x.lo) * (width - kLeft - kRight);
    }
    // SVG counts y downwards, so the lowest value lands on the bottom edge of the plot and the
    // highest on the top.
    double sy(double v) const {
        return height - kBottom - (v - y.lo) / (y.hi - y.lo) * (height - kTop - kBottom);
    }
};

// The line as a path: per pixel column the first, lowest, highest and last point, in order of
// x, so that the drawing keeps every excursion; gaps start a new sub-path.
std::string linePath(const ChartSeries &s, const Frame &f) {
    // However many samples fall in one column, at most four points are written for it. The
    // smallest long marks that no column is open, and pen tells whether the next point continues
    // the line or starts a new sub-path.
    std::string d;
    bool pen = false;
    long column = std::numeric_limits<long>::min();
    double firstY = 0, lowY = 0, highY = 0, lastY = 0, colX = 0;
    auto flush = [&] {
        if (column == std::numeric_limits<long>::min()) return;
        // Values 1, 5, -2, 3 in one column are written as 1, -2, 5, 3, all at the x of its first
        // sample; the line enters and leaves at the right heights.
        for (double y : {firstY, lowY, highY, lastY}) {
            d += (pen ? " L" : " M") + px(colX) + " " + px(f.sy(y));
            pen = true;
        }
        column = std::numeric_limits<long>::min();
    };
    for (std::size_t i = 0; i < s.x.size() && i < s.y.size(); ++i) {
        if (!std::isfinite(s.x[i]) || !std::isfinite(s.y[i])) {
            // The open column must be written before the pen is lifted, or the points ahead of the
            // gap would be lost or joined to the wrong side.
            flush();
            pen = false;
            continue;
        }
        double x = f.sx(s.x[i]);
        long c = std::lround(x);
        if (c != column) {
            flush();
            column = c;
            colX = x;
            firstY = lowY = highY = lastY = s.y[i];
            continue;
        }
        lowY = std::min(lowY, s.y[i]);
        highY = std::max(highY, s.y[i]);
        lastY = s.y[i];
    }
    // The last column has no successor to trigger its output.
    flush();
    return d;
}

// Dashes of 6 pixels; lines that share them leave gaps for each other, so that equal lines
// drawn over each other all stay visible, one colour after the other.
std::string dashAttributes(const ChartSeries &s) {
    if (!s.dashed) return "";
    // A line alone gets dashes of 6 and gaps of 4. With three sharing, the pattern is 6 and 12 and
    // the offsets are 0, -6 and -12, so each line's dashes fall into the gaps of the other two.
    const int dash = 6, share = std::max(s.dashes, 1);
    return " stroke-dasharray=\"" + std::to_string(dash) + " " +
           std::to_string(dash * (share - 1) + (share == 1 ? 4 : 0)) + "\" stroke-dashoffset=\"" +
           std::to_string(-dash * s.dashIndex) + "\"";
}

}  // namespace

std::string svgChart(const Chart &chart, int width, int height) {
    Frame f{{}, {}, static_cast<double>(width), static_cast<double>(height)};
    for (const ChartSeries &s : chart.series) {
        for (std::size_t i = 0; i < s.x.size() && i < s.y.size(); ++i) {
            if (!std::isfinite(s.x[i]) || !std::isfinite(s.y[i])) continue;
            f.x.add(s.x[i]);
            f.y.add(s.y[i]);
        }
    }
    // Time fills the full width; only the y axis gets room at both ends.
    f.x.settle(false);
    f.y.settle(true);
    const double plotRight = width - kRight, plotBottom = height - kBottom;
    std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) +
                      "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
                      std::to_string(width) + " " + std::to_string(height) +
                      "\" role=\"img\" font-family=\"sans-serif\" font-size=\"12\">\n";
    out += "<title>" + markupEscaped(chart.title) + "</title>\n";
    out += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    out += "<text x=\"" + px(kLeft) + "\" y=\"18\" font-size=\"14\" font-weight=\"bold\">" +
           markupEscaped(chart.title) + "</text>\n";
    // Grid and tick labels.
    for (double v : ticks(f.x)) {
        out += "<line x1=\"" + px(f.sx(v)) + "\" y1=\"" + px(kTop) + "\" x2=\"" + px(f.sx(v)) +
               "\" y2=\"" + px(plotBottom) + "\" stroke=\"#e5e5e5\"/>";
        out += "<text x=\"" + px(f.sx(v)) + "\" y=\"" + px(plotBottom + 15) +
               "\" text-anchor=\"middle\">" + tickText(v) + "</text>\n";
    }
    for (double v : ticks(f.y)) {
        out += "<line x1=\"" + px(kLeft) + "\" y1=\"" + px(f.sy(v)) + "\" x2=\"" + px(plotRight) +
               "\" y2=\"" + px(f.sy(v)) + "\" stroke=\"#e5e5e5\"/>";
        // The 4 pixels move the baseline down so that the number sits centred on its grid line.
        out += "<text x=\"" + px(kLeft - 6) + "\" y=\"" + px(f.sy(v) + 4) +
               "\" text-anchor=\"end\">" + tickText(v) + "</text>\n";
    }
    out += "<rect x=\"" + px(kLeft) + "\" y=\"" + px(kTop) + "\" width=\"" + px(plotRight - kLeft) +
           "\" height=\"" + px(plotBottom - kTop) + "\" fill=\"none\" stroke=\"#888888\"/>\n";
    out += "<text x=\"" + px((kLeft + plotRight) / 2) + "\" y=\"" + px(height - 8.0) +
           "\" text-anchor=\"middle\">" + markupEscaped(chart.xLabel) + "</text>\n";
    out += "<text transform=\"translate(16 " + px((kTop + plotBottom) / 2) +
           ") rotate(-90)\" text-anchor=\"middle\">" + markupEscaped(chart.yLabel) + "</text>\n";
    // The data, clipped to the plot area.
    out += "<clipPath id=\"plot\"><rect x=\"" + px(kLeft) + "\" y=\"" + px(kTop) + "\" width=\"" +
           px(plotRight - kLeft) + "\" height=\"" + px(plotBottom - kTop) + "\"/></clipPath>\n";
    out += "<g clip-path=\"url(#plot)\">\n";
    for (const ChartSeries &s : chart.series) {
        const std::string colour = markupEscaped(s.colour);
        if (s.markers) {
            std::size_t drawn = 0;
            for (std::size_t i = 0; i < s.x.size() && i < s.y.size() && drawn < kMaxMarkers; ++i) {
                if (!std::isfinite(s.x[i]) || !std::isfinite(s.y[i])) continue;
                out += "<circle cx=\"" + px(f.sx(s.x[i])) + "\" cy=\"" + px(f.sy(s.y[i])) +
                       "\" r=\"3.5\" fill=\"" + colour + "\"/>";
                ++drawn;
            }
            out += "\n";
            continue;
        }
        std::string d = linePath(s, f);
        // A series without a finite point gives no path, and substr(1), which drops the leading
        // blank, would throw on an empty string.
        if (d.empty()) continue;
        out += "<path d=\"" + d.substr(1) + "\" fill=\"none\" stroke=\"" + colour +
               "\" stroke-width=\"" + px(s.width) + "\" stroke-linejoin=\"round\"" +
               dashAttributes(s) + "/>\n";
    }
    out += "</g>\n";
    // Legend to the right of the plot.
    double ly = kTop + 10;
    // One entry of 18 pixels per series, also for one that drew nothing. Wide lines are shown at 4
    // pixels at most.
    for (const ChartSeries &s : chart.series) {
        const std::string colour = markupEscaped(s.colour);
        const double lx = plotRight + 12;
        if (s.markers)
            out += "<circle cx=\"" + px(lx + 10) + "\" cy=\"" + px(ly - 4) +
                   "\" r=\"3.5\" fill=\"" + colour + "\"/>";
        else
            out += "<line x1=\"" + px(lx) + "\" y1=\"" + px(ly - 4) + "\" x2=\"" + px(lx + 20) +
                   "\" y2=\"" + px(ly - 4) + "\" stroke=\"" + colour + "\" stroke-width=\"" +
                   px(std::min(s.width, 4.0)) + "\"/>";
        out += "<text x=\"" + px(lx + 26) + "\" y=\"" + px(ly) + "\">" + markupEscaped(s.name) +
               "</text>\n";
        ly += 18;
    }
    out += "</svg>\n";
    return out;
}

}  // namespace qsim::tool
