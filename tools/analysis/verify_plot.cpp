/*
 * Turns a verify report into one picture made by gnuplot. The rows whose run succeeded are
 * collected once, and their position k in that list ties everything together: it picks the column
 * in the data file, the colour and the point type. The data file is written first, then a script
 * that refers to it by column number, and then gnuplot runs on the script. Each step returns its
 * error text at once, so a later step can rely on the files of the earlier ones.
 */
#include "verify_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "gnuplot.h"
#include "text_format.h"
#include "ulp.h"

namespace qsim::analysis {

namespace {

// Point types and colours per plotted mode, the direct call drawn as a line beneath them.
// Enough for the direct call, native SIL and every PIL target.
const char *const kColours[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e",
                                "#9467bd", "#8c564b", "#e377c2", "#17becf"};
const int kPointTypes[] = {6, 2, 1, 4, 8, 10, 12, 14};
// Taken from the colours but applied to the point types too, so the two tables must keep the same
// length. Row k uses entry k % 8; a ninth row (k = 8) starts again at entry 0.
constexpr std::size_t kStyles = std::size(kColours);

// Writes one line per step: three fixed columns, then four blocks with one column per plotted row,
// in the order y, error, ULP difference, marker. The column functions in writeVerifyPlot count on
// this order, so a new block or column has to be added in both places.
bool writeData(const std::filesystem::path &path, const VerifyReport &report,
               const std::vector<const VerifyRow *> &plotted) {
    std::ofstream out(path);
    out << "# t u exact";
    for (const VerifyRow *row : plotted) out << " y_" << row->run.mode;
    for (const VerifyRow *row : plotted) out << " err_" << row->run.mode;
    for (const VerifyRow *row : plotted) out << " ulp_vs_direct_" << row->run.mode;
    for (const VerifyRow *row : plotted) out << " differs_" << row->run.mode;
    out << "\n";
    const auto &direct = report.direct().run.y;
    char number[40];
    for (std::size_t i = 0; i < report.u.size(); ++i) {
        double exact = exactOutput(report.u[i]);
        out << numberText(report.t[i]) << ' ' << numberText(report.u[i]) << ' '
            << numberText(exact);
        // A run that stopped early reads as NaN for the steps it lacks, so every line keeps the
        // same number of columns.
        auto value = [&](const VerifyRow *row) {
            return i < row->run.y.size() ? row->run.y[i] : NAN;
        };
        for (const VerifyRow *row : plotted) out << ' ' << numberText(value(row));
        for (const VerifyRow *row : plotted) {
            std::snprintf(number, sizeof number, "%.9g", value(row) - exact);
            out << ' ' << number;
        }
        for (const VerifyRow *row : plotted) {
            double d = i < direct.size() ? floatUlpSignedDifference(value(row), direct[i]) : NAN;
            std::snprintf(number, sizeof number, "%.17g", d);
            out << ' ' << number;
        }
        // A marker where the bits differ: at the ULP distance, or on 0 when a NaN is involved
        // (a NaN of another sign or payload has no distance but is still a mismatch).
        for (const VerifyRow *row : plotted) {
            // NaN means no dot. A step that a short run lacks compares as NaN, so it gets a dot on
            // 0 where the direct call has a number.
            double marker = NAN;
            if (i < direct.size() && floatBits(value(row)) != floatBits(direct[i])) {
                double d = floatUlpSignedDifference(value(row), direct[i]);
                marker = std::isnan(d) ? 0.0 : d;
            }
            std::snprintf(number, sizeof number, "%.17g", marker);
            out << ' ' << number;
        }
        out << "\n";
    }
    // Closed before the test because buffered data may only fail to reach the disk here; a failed
    // open also shows in this state.
    out.close();
    return static_cast<bool>(out);
}

// The order matters: a failed run has no comparison in its bits, so failure is tested first, and
// the caller's own verdict then goes before the one from the bits.
std::string rowVerdict(const VerifyRow &row) {
    if (!row.run.ok) return "FAILED";
    if (!row.verdict.empty()) return row.verdict;
    return row.bits.identical() ? "identical" : "MISMATCH";
}

// Gives text such as "normal identical, sil MISMATCH", with failed runs included, since they have
// no curve that would show them.
std::string verdictTitle(const VerifyReport &report) {
    std::string text;
    for (const auto &row : report.rows) {
        if (row.reference) continue;
        if (!text.empty()) text += ", ";
        text += row.run.mode + " " + rowVerdict(row);
    }
    return text;
}

}  // namespace

Expected<std::filesystem::path, std::string> writeVerifyPlot(const std::filesystem::path &dir,
                                                             const VerifyReport &report,
                                                             DifferencePanels panels) {
    PlotScratch scratch(dir);
    if (!scratch.ok()) return scratch.error();
    const std::filesystem::path &work = scratch.path();
    std::vector<const VerifyRow *> plotted;
    // The pointers lead into the report's rows, which stay put during this call. From here on k
    // counts plotted rows, not report rows: after a failed run the two differ.
    for (const auto &row : report.rows) {
        if (row.run.ok) plotted.push_back(&row);
    }
    if (!writeData(work / "verify_plot.dat", report, plotted))
        return "cannot write '" + (work / "verify_plot.dat").string() + "'";
    const std::size_t n = plotted.size();
    // Column numbers in verify_plot.dat.
    auto yCol = [](std::size_t k) { return 4 + k; };
    // With n = 3 the y values are columns 4 to 6, the errors 7 to 9, the ULP differences 10 to 12
    // and the markers 13 to 15.
    auto errCol = [n](std::size_t k) { return 4 + n + k; };
    auto ulpCol = [n](std::size_t k) { return 4 + 2 * n + k; };
    auto differsCol = [n](std::size_t k) { return 4 + 3 * n + k; };
    // Thin out markers so that the overlaid lines stay visible.
    std::size_t every = report.u.size() > 200 ? report.u.size() / 200 : 1;

    // Panels: y against t, y against u, then the error and one shared difference panel, or one
    // difference panel per compared row.
    std::vector<std::size_t> compared;
    for (std::size_t k = 0; k < n; ++k)
        if (!plotted[k]->reference) compared.push_back(k);
    const bool perRow = panels == DifferencePanels::PerRow;
    // Must equal the number of panels drawn below, as it sets the grid and the image height. Three
    // compared rows give 2 + 3 = 5 panels, so (5 + 1) / 2 = 3 layout rows and 1650 pixels; with no
    // compared row one placeholder panel still counts.
    const std::size_t panelCount = perRow ? 2 + std::max<std::size_t>(compared.size(), 1) : 4;
    const std::size_t layoutRows = (panelCount + 1) / 2;

    std::ofstream gp(work / "verify.gp");
    gp << "set terminal pngcairo size 1600," << 550 * layoutRows
       << " font 'Sans,10'\n"
          "set output 'verify.png'\n"
          "set datafile missing 'nan'\n"
          "set multiplot layout "
       << layoutRows << ",2 title "
       << gnuplotQuote("qsim verify: " + std::to_string(report.u.size()) + " steps - " +
                       (perRow ? "below, each row's difference from the direct call in ULPs "
                                 "(dots where the bits differ, NaN differences on 0)"
                               : verdictTitle(report)))
       << " noenhanced font 'Sans,13'\n"
          "set grid\nset key outside right top noenhanced\n";
    // Adds one panel with all plotted rows against column xcol, where 1 is time and 2 the input.
    // The columnOf function picks the block of columns, and exactCol is read only when withExact
    // is set. The exact curve comes first so that the others are drawn over it.
    auto plotPanel = [&](const std::string &title, const std::string &xlabel,
                         const std::string &ylabel, int xcol, auto columnOf, bool withExact,
                         int exactCol) {
        gp << "set title " << gnuplotQuote(title) << " noenhanced\nset xlabel "
           << gnuplotQuote(xlabel) << "\nset ylabel " << gnuplotQuote(ylabel) << "\nplot ";
        bool first = true;
        if (withExact) {
            gp << "'verify_plot.dat' using " << xcol << ":" << exactCol
               << (xcol == 1 ? " with lines lw 4" : " with points pt 7 ps 0.8")
               << " lc rgb '#bbbbbb' title 'exact (double)'";
            first = false;
        }
        for (std::size_t k = 0; k < n; ++k) {
            if (!first) gp << ", \\\n     ";
            first = false;
            gp << "'verify_plot.dat' using " << xcol << ":" << columnOf(k);
            if (plotted[k]->reference) {
                // Against t a line; against u points, since the input need not be monotonic.
                gp << (xcol == 1 ? " with lines lw 1.5" : " with points pt 7 ps 0.3") << " lc rgb '"
                   << kColours[0] << "'";
            } else {
                // The start offset staggers the markers of different rows so that equal curves do
                // not hide each other. With 1000 steps and n = 3, every is 5, and rows 1 and 2
                // start at points 5 / 4 = 1 and 10 / 4 = 2.
                gp << " every " << every << "::" << (k * every / (n + 1)) << " with points pt "
                   << kPointTypes[k % kStyles] << " ps 0.9 lc rgb '" << kColours[k % kStyles]
                   << "'";
            }
            gp << " title " << gnuplotQuote(plotted[k]->run.mode);
        }
        gp << "\n";
    };
    // Every step is drawn here (no thinning) and each differing step gets a large marker, so
    // that a single flipped bit stands out.
    auto differencePanel = [&](const std::string &title, const std::vector<std::size_t> &rows) {
        // The y range may grow but always covers -1 to 1, so a row of zeros shows as a flat line
        // in the middle and a difference of one ULP is not blown up.
        gp << "set title " << gnuplotQuote(title)
           << " noenhanced\n"
              "set xlabel 't [s]'\nset ylabel 'ULPs from direct'\nset yrange [*<-1:1<*]\nset "
              "offsets 0, 0, graph 0.05, graph 0.05\nplot ";
        bool first = true;
        for (std::size_t k : rows) {
            if (!first) gp << ", \\\n     ";
            first = false;
            // Each row is plotted twice in one colour, as a line and as dots; only the line gets a
            // legend entry.
            gp << "'verify_plot.dat' using 1:" << ulpCol(k) << " with lines lw 1.5 lc rgb '"
               << kColours[k % kStyles] << "' title " << gnuplotQuote(plotted[k]->run.mode)
               << ", \\\n     'verify_plot.dat' using 1:" << differsCol(k)
               << " with points pt 7 ps 1.5 lc rgb '" << kColours[k % kStyles] << "' notitle";
        }
        // A plot command needs at least one item, so an empty list draws the constant 0.
        if (first) gp << "0 notitle";
        // Settings carry over to the next panel of a multiplot, so the range and margins go back
        // to automatic here.
        gp << "\nset yrange [*:*]\nset offsets 0, 0, 0, 0\n";
    };
    const std::string differenceNote =
        "(0 = bit-identical; dots mark differing steps, NaN "
        "differences on 0)";
    // Without rows there are no data columns beyond the first three to plot, so a placeholder
    // keeps the script valid.
    if (n == 0) {
        gp << "set title 'no mode produced output'\nunset key\nplot [0:1][0:1] 0 notitle\n";
    } else {
        plotPanel("output y against time", "t [s]", "y", 1, yCol, true, 3);
        plotPanel("output y against input u", "u", "y", 2, yCol, true, 3);
        if (!perRow) {
            plotPanel("error against 2 sin(u) + 2 cos(u) in double", "t [s]", "y - exact", 1,
                      errCol, false, 0);
            differencePanel("difference from the direct call " + differenceNote, compared);
        } else if (compared.empty()) {
            differencePanel("difference from the direct call: nothing else ran", compared);
        } else {
            for (std::size_t k : compared) {
                const VerifyRow &row = *plotted[k];
                differencePanel(row.run.mode + ": " + rowVerdict(row), {k});
            }
        }
    }
    gp << "unset multiplot\n";
    // gnuplot reads this file next, so it must be complete on disk and its write errors known
    // before the run.
    gp.close();
    if (!gp) return "cannot write '" + (work / "verify.gp").string() + "'";
    GnuplotRun run = runGnuplot(work, "verify.gp");
    if (!run.ok) return run.error;
    return scratch.keep("verify.png", dir);
}

}  // namespace qsim::analysis
