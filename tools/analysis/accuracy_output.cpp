/*
 * Presents finished accuracy results as a text table, as a CSV file with a matching MAT file, and
 * as a plot drawn by gnuplot. Nothing is scanned here: the input, result and exact value at each
 * maximum are worked out on demand from the key kept in the statistics, through the methods of
 * RoutineAccuracy. The CSV and the MAT struct array are written from one shared table, so their
 * columns agree. The error envelopes go to the MAT file and the plot, where bin numbers are turned
 * back into angles.
 */
#include <cmath>
#include <fstream>
#include <sstream>

#include "accuracy.h"
#include "atomic_file.h"
#include "gnuplot.h"
#include "mat_writer.h"
#include "text_format.h"

namespace qsim::analysis {

namespace {
constexpr double kPi = 3.14159265358979323846;

// Angle at the middle of a bin, undoing the binning of the scan. With 1000 bins each is about
// 0.00628 rad wide, so bin 0 gives about -3.13845 and bin 999 about 3.13845. The number of bins
// must not be 0.
double binCentre(std::size_t bin, std::size_t bins) {
    return -kPi + (bin + 0.5) * (2 * kPi / static_cast<double>(bins));
}
}  // namespace

void printAccuracyTable(std::FILE *out, const std::vector<RoutineAccuracy> &results) {
    std::fprintf(out, "%-17s %11s  %13s  %-30s %12s  %s\n", "routine", "inputs", "max abs error",
                 "at input", "max error", "at input");
    for (const auto &r : results) {
        char units[32];
        // Number and unit are joined first so that the pair can be right-aligned as one column;
        // the widths below have to match those of the header row.
        std::snprintf(units, sizeof units, "%.3f %s", r.stats.maxUnits, r.unit());
        std::fprintf(out, "%-17s %11llu  %13.6g  %-30s %12s  %s\n", r.name.c_str(),
                     static_cast<unsigned long long>(r.stats.count), r.stats.maxAbs,
                     r.inputText(r.stats.maxAbsKey).c_str(), units,
                     r.inputText(r.stats.maxUnitsKey).c_str());
    }
    std::fprintf(out,
                 "\nreference: sin/cos in double of the exact input angle (Q31 v -> v/2^31*pi, "
                 "Q15 v -> v/2^15*pi); custom_output_fcn against 2*sin(u) + 2*cos(u)\n");
    for (const auto &r : results) {
        std::fprintf(out, "%-17s %s\n", r.name.c_str(), r.domain.c_str());
    }
    std::fprintf(out,
                 "ULP errors are relative to the exact value, so they grow without bound "
                 "where the exact value nears 0 (sin at +-pi, cos at +-pi/2, the output "
                 "function at -pi/4 and 3pi/4); the absolute error is the figure to read "
                 "there.\n");
}

namespace {

// Builds one row per routine. Cells are tied to field names by position alone, so a new column
// must go to the same place in both lists.
matio::MatStructArray accuracyStruct(const std::vector<RoutineAccuracy> &results) {
    matio::MatStructArray array;
    array.fields = {"routine",
                    "unit",
                    "domain",
                    "inputs",
                    "max_abs_error",
                    "max_abs_input_bits",
                    "max_abs_angle",
                    "max_abs_result",
                    "max_abs_exact",
                    "max_error_units",
                    "max_units_input_bits",
                    "max_units_angle",
                    "max_units_result",
                    "max_units_exact"};
    for (const auto &r : results) {
        const auto &s = r.stats;
        // Keys are patterns of at most 32 bits, so narrowing them loses nothing. Their integer
        // type also matters for the CSV, where it selects hex output, while the input count is
        // stored as a double and prints as a plain number.
        array.rows.push_back({r.name, std::string(r.unit()), r.domain, static_cast<double>(s.count),
                              s.maxAbs, static_cast<std::uint32_t>(s.maxAbsKey),
                              r.angle(s.maxAbsKey), r.resultText(s.maxAbsKey), r.exact(s.maxAbsKey),
                              s.maxUnits, static_cast<std::uint32_t>(s.maxUnitsKey),
                              r.angle(s.maxUnitsKey), r.resultText(s.maxUnitsKey),
                              r.exact(s.maxUnitsKey)});
    }
    return array;
}

// Formats a cell by the type it holds. Anything that is neither a double nor a uint32 has to be a
// string, or std::get throws. Strings go through csvField because the domain text of the float
// routines contains a comma.
std::string csvText(const matio::MatValue &value, bool bits) {
    if (const double *d = std::get_if<double>(&value)) return numberText(*d);
    if (const std::uint32_t *u = std::get_if<std::uint32_t>(&value)) {
        return bits ? hex32(*u) : std::to_string(*u);
    }
    return csvField(std::get<std::string>(value));
}

}  // namespace

// Writes the CSV first and returns at the first failure, so if the MAT file fails, the new CSV is
// already in place.
Expected<std::vector<std::filesystem::path>, std::string> writeAccuracyFiles(
    const std::filesystem::path &dir, const std::vector<RoutineAccuracy> &results) {
    matio::MatStructArray table = accuracyStruct(results);
    auto csvPath = dir / "accuracy.csv";
    {
        std::ostringstream csv;
        for (std::size_t f = 0; f < table.fields.size(); ++f)
            csv << (f ? "," : "") << table.fields[f];
        csv << "\n";
        for (const auto &row : table.rows) {
            for (std::size_t f = 0; f < row.size(); ++f)
                csv << (f ? "," : "") << csvText(row[f], true);
            csv << "\n";
        }
        if (auto e = qsim::files::writeFileAtomically(csvPath, csv.str())) return *e;
    }

    auto matPath = dir / "accuracy.mat";
    auto failure = matio::writeMatFile(matPath, [&](matio::MatWriter &mat) {
        bool ok = mat.write("accuracy", table);
        // The envelopes as columns: angle, then low and high per routine.
        if (ok && !results.empty()) {
            // The first routine's bin count sets the shared angle axis. This relies on all the
            // envelopes having the same length, as measureAccuracy gives them.
            std::size_t bins = results.front().envelope.size();
            std::vector<double> angle(bins);
            for (std::size_t b = 0; b < bins; ++b) angle[b] = binCentre(b, bins);
            ok = mat.write("envelope_angle", std::span<const double>(angle));
            for (const auto &r : results) {
                std::vector<double> low, high;
                for (const auto &bin : r.envelope) {
                    // Empty bins become NaN instead of being dropped, so that element b of each
                    // column still belongs to element b of envelope_angle.
                    low.push_back(bin.empty ? NAN : bin.low);
                    high.push_back(bin.empty ? NAN : bin.high);
                }
                // The && chain skips the remaining writes once one has failed, and the result is
                // handed back to writeMatFile.
                ok = ok && mat.write("envelope_low_" + r.name, std::span<const double>(low)) &&
                     mat.write("envelope_high_" + r.name, std::span<const double>(high));
            }
        }
        return ok;
    });
    if (failure) return *failure;
    return std::vector<std::filesystem::path>{csvPath, matPath};
}

// Writes one data file per routine and a gnuplot script into a scratch directory, runs gnuplot
// there, and keeps just the PNG in dir. The script uses bare file names, so it depends on being
// run with the scratch directory as its working directory.
Expected<std::filesystem::path, std::string> writeAccuracyPlot(
    const std::filesystem::path &dir, const std::vector<RoutineAccuracy> &results) {
    PlotScratch scratch(dir);
    if (!scratch.ok()) return scratch.error();
    const std::filesystem::path &work = scratch.path();
    for (const auto &r : results) {
        auto path = work / ("accuracy_" + r.name + ".dat");
        std::ofstream data(path);
        data << "# angle [rad], lowest and highest signed error in the bin\n";
        for (std::size_t b = 0; b < r.envelope.size(); ++b) {
            // A bin without results has no error range; its stored 0.0 limits would draw a false
            // touch of the zero line.
            if (r.envelope[b].empty) continue;
            char line[96];
            std::snprintf(line, sizeof line, "%.9g %.9g %.9g\n", binCentre(b, r.envelope.size()),
                          r.envelope[b].low, r.envelope[b].high);
            data << line;
        }
        // Closing flushes the buffered lines, so the stream is tested afterwards to catch a write
        // that fails only at that point.
        data.close();
        if (!data) return "cannot write '" + path.string() + "'";
    }
    std::ofstream gp(work / "accuracy.gp");
    // The 4 by 2 layout has eight cells for the seven routines; more than eight would need a
    // larger grid.
    gp << "set terminal pngcairo size 1600,1800 font 'Sans,10'\n"
          "set output 'accuracy.png'\n"
          "set multiplot layout 4,2 title 'accuracy against double precision: "
          "signed error (result - exact) per angle, band = lowest to highest in each bin' "
          "font 'Sans,13'\n"
          "set grid\nunset key\nset xrange [-pi:pi]\n"
          "set xtics ('-pi' -pi, '-3pi/4' -3*pi/4, '-pi/2' -pi/2, '-pi/4' -pi/4, '0' 0, "
          "'pi/4' pi/4, 'pi/2' pi/2, '3pi/4' 3*pi/4, 'pi' pi)\n"
          "set xlabel 'angle [rad]'\n";
    for (const auto &r : results) {
        char title[200];
        std::snprintf(title, sizeof title, "%s: max |error| %.3g, max %.3f %s", r.name.c_str(),
                      r.stats.maxAbs, r.stats.maxUnits, r.unit());
        // Routine names contain underscores, which gnuplot's enhanced text mode would turn into
        // subscripts.
        gp << "set title " << gnuplotQuote(title) << " noenhanced\n";
        gp << "set ylabel "
           << gnuplotQuote(r.format == NumberFormat::Float ? "result - exact" : "error [LSB]")
           << "\n";
        // Columns 2 and 3 are the low and high error: the band is filled between them, then each
        // edge is drawn as a line. The empty file name '' reuses the data file named before it.
        gp << "plot 'accuracy_" << r.name
           << ".dat' using 1:2:3 with filledcurves lc rgb '#1f77b4' fs transparent solid 0.5, "
              "'' using 1:2 with lines lc rgb '#1f77b4', '' using 1:3 with lines lc rgb "
              "'#1f77b4'\n";
    }
    gp << "unset multiplot\n";
    gp.close();
    if (!gp) return "cannot write '" + (work / "accuracy.gp").string() + "'";
    GnuplotRun run = runGnuplot(work, "accuracy.gp");
    if (!run.ok) return run.error;
    return scratch.keep("accuracy.png", dir);
}

}  // namespace qsim::analysis
