// Line charts as inline SVG, for the HTML report: one picture per chart, no external files,
// fonts or scripts. Long series are drawn with their minimum and maximum per pixel column, so
// that a single outlying step stays visible however many steps there are.
#ifndef QUILLET_TOOLS_QSIM_SVG_CHART_H
#define QUILLET_TOOLS_QSIM_SVG_CHART_H

#include <string>
#include <vector>

namespace qsim::tool {

struct ChartSeries {
    std::string name;       // legend text
    std::string colour;     // "#1f77b4"
    std::vector<double> x;  // as many as y; NaN or infinite points are gaps
    std::vector<double> y;
    bool markers = false;  // a dot per point instead of a line (for few points, such as mismatches)
    double width = 1.5;    // line width in pixels
    bool dashed = false;   // so that a line drawn over an equal one leaves it visible
    int dashes = 1;        // dashed lines drawn over each other: how many share the gaps
    int dashIndex = 0;     // which of them this one is (its dashes fill that place)
};

struct Chart {
    std::string title;
    std::string xLabel, yLabel;
    std::vector<ChartSeries> series;  // drawn in order, later ones on top
};

// The chart as one <svg> element of the given size in pixels, every text escaped.
std::string svgChart(const Chart &chart, int width = 960, int height = 300);

}  // namespace qsim::tool

#endif  // QUILLET_TOOLS_QSIM_SVG_CHART_H
