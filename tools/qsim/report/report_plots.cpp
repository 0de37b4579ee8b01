/*
 * Builds the three charts of the report from one ReportContent and returns them as SVG text in the
 * order output, difference, error. Every row that ran gets one colour, shared by its lines in all
 * the charts; rows that are not the reference also get a place in a common dash pattern. The code
 * indexes c.t by the steps of c.u, so c.t must be at least as long.
 */
#include "report_plots.h"

#include <cmath>
#include <iterator>

#include "series_compare.h"
#include "svg_chart.h"
#include "ulp.h"

namespace qsim::tool {
namespace qa = qsim::analysis;
namespace {

// Ten colours that stay apart, the direct call first; more runs than that repeat them.
const char *const kColours[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd",
                                "#8c564b", "#e377c2", "#7f7f7f", "#bcbd22", "#17becf"};

// Wraps around: index 10 gets the first colour again.
const char *colourOf(std::size_t index) { return kColours[index % std::size(kColours)]; }

}  // namespace

std::vector<std::string> reportPlots(const ReportContent &c) {
    const std::size_t n = c.u.size();
    Chart output{"output y against time", "t [s]", "y", {}};
    Chart difference{
        "difference from the direct call in ULPs (0 = bit-identical; dots mark differing steps, "
        "NaN differences on 0)",
        "t [s]",
        "ULPs from direct",
        {}};
    Chart error{"error against 2 sin(u) + 2 cos(u) in double", "t [s]", "y - exact", {}};

    // Pushed first and drawn widest, so that the runs lie on top and it still shows at their
    // edges.
    ChartSeries exact{"exact (double)", "#bbbbbb", c.t, {}, false, 5.0, false};
    for (std::size_t i = 0; i < n; ++i) exact.y.push_back(qa::exactOutput(c.u[i]));
    output.series.push_back(std::move(exact));

    // The compared runs' lines are dashed with gaps for each other: equal ones all show.
    int compared = 0;
    // The number of lines sharing the dash pattern has to be known before the first is built. With
    // three compared runs each dash of 6 pixels is followed by a gap of 12, and the places are 0,
    // 1 and 2.
    for (const ReportRow &row : c.rows) compared += row.ran && !row.reference;
    std::size_t colour = 0;
    int dashIndex = 0;
    for (const ReportRow &row : c.rows) {
        if (!row.ran) continue;
        const char *rgb = colourOf(colour++);
        const bool dashed = !row.reference;
        const int place = dashed ? dashIndex++ : 0;
        ChartSeries y{row.label(), rgb,      c.t,  {}, false, row.reference ? 2.5 : 1.5,
                      dashed,      compared, place};
        ChartSeries err{row.label(), rgb, c.t, {}, false, 1.5, dashed, compared, place};
        for (std::size_t i = 0; i < n; ++i) {
            // An output shorter than the input is filled up with NaN, which the chart draws as a
            // gap.
            const double v = i < row.y.size() ? row.y[i] : NAN;
            y.y.push_back(v);
            err.y.push_back(v - qa::exactOutput(c.u[i]));
        }
        output.series.push_back(std::move(y));
        error.series.push_back(std::move(err));
        if (row.reference) continue;
        ChartSeries ulps{row.label(), rgb, c.t, {}, false, 1.5, true, compared, place};
        ChartSeries differs{row.label() + " differs", rgb, {}, {}, true, 1.5, false};
        for (std::size_t i = 0; i < n; ++i) {
            // Kept as float, since the distance is counted in float steps and the bits are
            // compared below.
            const float v = i < row.y.size() ? row.y[i] : NAN;
            const float d = i < c.direct.size() ? c.direct[i] : NAN;
            const double ulp = qa::floatUlpSignedDifference(v, d);
            ulps.y.push_back(ulp);
            // Bits decide, not the distance, so a difference whose distance is 0 or NaN still gets
            // its dot. Steps the run never produced get none.
            if (i < row.y.size() && qa::floatBits(v) != qa::floatBits(d)) {
                differs.x.push_back(c.t[i]);
                // The chart skips NaN, so such a dot is put on 0 to be seen.
                differs.y.push_back(std::isnan(ulp) ? 0.0 : ulp);
            }
        }
        difference.series.push_back(std::move(ulps));
        // Without a differing step the series is left out, and with it its legend entry.
        if (!differs.x.empty()) difference.series.push_back(std::move(differs));
    }
    return {svgChart(output), svgChart(difference), svgChart(error)};
}

}  // namespace qsim::tool
