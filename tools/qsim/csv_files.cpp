/* CSV input and output. */
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "number_text.h"
#include "signal_files.h"

namespace qsim::tool {
namespace {

// Reads an input signal from CSV, writes an output log as CSV, and sends paths with a MAT
// extension to the MAT functions instead. readInputCsv finds its columns by the header, fills the
// parallel vectors of the signal line by line and finishes with checkInputTimes. Failures come
// back as message text, and nullopt means success.
std::vector<std::string> splitFields(const std::string &line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, ',')) fields.push_back(field);
    // getline yields no field after a final comma. Without this line "1,2," would count as two
    // fields instead of three.
    if (!line.empty() && line.back() == ',') fields.emplace_back();
    return fields;
}

// The order matters: the carriage return and blanks at the end go first, so that a closing quote
// is last when the quotes are stripped. A header field "Time" in quotes, followed by \r, becomes
// time.
std::string lowerTrimmed(std::string s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
    size_t start = s.find_first_not_of(" \t\"");
    s = start == std::string::npos ? "" : s.substr(start);
    while (!s.empty() && s.back() == '"') s.pop_back();
    // tolower is undefined for negative values, which a plain char above 127 can have.
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

std::optional<std::string> checkInputTimes(const std::string &path, const InputSignal &input) {
    for (size_t i = 0; i < input.time.size(); ++i) {
        // This has to come before the order check, because a NaN compares false with everything
        // and would pass it.
        if (!std::isfinite(input.time[i])) {
            return path + ": time of sample " + std::to_string(i + 1) + " is not finite";
        }
        // Equal times are allowed: 0, 1, 1 passes, while 0, 2, 1 is refused at sample 3. A signal
        // without a time column has no times here and passes.
        if (i > 0 && input.time[i] < input.time[i - 1]) {
            return path + ": time of sample " + std::to_string(i + 1) + " (" +
                   formatDouble(input.time[i]) + ") lies before the one above it";
        }
    }
    return std::nullopt;
}

std::optional<std::string> readInputCsv(const std::string &path, InputSignal &input) {
    std::ifstream in(path);
    if (!in) return "cannot open input file '" + path + "': " + std::strerror(errno);
    std::string line;
    if (!std::getline(in, line)) return path + ": the file is empty; expected a header 't,u'";
    std::vector<std::string> header = splitFields(line);
    // -1 marks a column not found. Only u is required, and if a name occurs twice the last column
    // wins.
    int tColumn = -1, uColumn = -1;
    for (size_t i = 0; i < header.size(); ++i) {
        std::string name = lowerTrimmed(header[i]);
        if (name == "t" || name == "time") tColumn = static_cast<int>(i);
        if (name == "u") uColumn = static_cast<int>(i);
    }
    if (uColumn < 0) {
        return path + ":1: the header '" + line + "' has no column 'u'; expected 't,u'";
    }
    // The caller's signal is replaced only once the header is accepted; a later error can leave it
    // partly filled.
    input = InputSignal{};
    size_t lineNo = 1;
    while (std::getline(in, line)) {
        ++lineNo;
        // Blank lines are skipped but still counted, so the line numbers in messages match the
        // file.
        if (lowerTrimmed(line).empty()) continue;
        std::vector<std::string> fields = splitFields(line);
        // Equal counts keep both column indexes within fields.
        if (fields.size() != header.size()) {
            return path + ":" + std::to_string(lineNo) + ": " + std::to_string(fields.size()) +
                   " fields where the header has " + std::to_string(header.size());
        }
        const std::string &uText = fields[static_cast<size_t>(uColumn)];
        auto u = parseDouble(uText);
        // The single is parsed from the text as well, since narrowing the double could round a
        // second time.
        auto us = parseSingle(uText);
        if (!u || !us) {
            return path + ":" + std::to_string(lineNo) + ": u value '" + uText + "' is not a number";
        }
        if (tColumn >= 0) {
            const std::string &tText = fields[static_cast<size_t>(tColumn)];
            auto t = parseDouble(tText);
            if (!t) {
                return path + ":" + std::to_string(lineNo) + ": t value '" + tText + "' is not a number";
            }
            input.time.push_back(*t);
        }
        input.value.push_back(*u);
        input.single.push_back(*us);
    }
    // The loop ends in the same way at the end of the file and on a read error; bad() tells them
    // apart.
    if (in.bad()) return "cannot read input file '" + path + "': " + std::strerror(errno);
    if (input.value.empty()) return path + ": the file has a header but no samples";
    return checkInputTimes(path, input);
}

std::optional<std::string> writeOutputCsv(const std::string &path, const OutputLog &log) {
    std::ofstream file;
    std::ostream *out = &std::cout;
    if (path != "-") {
        file.open(path, std::ios::out | std::ios::trunc);
        if (!file) return "cannot create output file '" + path + "': " + std::strerror(errno);
        out = &file;
    }
    std::string text = "t,y\n";
    // An estimate of 24 bytes a line, so 100 samples reserve 2408 bytes; longer text still fits
    // because the string grows.
    text.reserve(log.value.size() * 24 + 8);
    const bool single = log.dataTypeId == SS_SINGLE;
    for (size_t i = 0; i < log.value.size(); ++i) {
        text += formatDouble(log.time[i]);
        text += ',';
        // The cast gives formatSingle a float again. Held as a double, the single 0.1 is
        // 0.10000000149011612.
        text += single ? formatSingle(static_cast<float>(log.value[i])) : formatDouble(log.value[i]);
        text += '\n';
    }
    out->write(text.data(), static_cast<std::streamsize>(text.size()));
    // Flushing first brings out errors of buffered data, which the check below would otherwise
    // miss.
    out->flush();
    if (!*out) return "cannot write output file '" + path + "': " + std::strerror(errno);
    return std::nullopt;
}

bool isMatFile(const std::string &path) {
    // The size test keeps size() - 4 from wrapping on short paths such as "-", which therefore
    // goes to the CSV writer.
    return path.size() >= 4 && (path.compare(path.size() - 4, 4, ".mat") == 0 ||
                                path.compare(path.size() - 4, 4, ".MAT") == 0);
}

std::optional<std::string> readInput(const std::string &path, InputSignal &input) {
    return isMatFile(path) ? readInputMat(path, input) : readInputCsv(path, input);
}

std::optional<std::string> writeOutput(const std::string &path, const OutputLog &log) {
    return isMatFile(path) ? writeOutputMat(path, log) : writeOutputCsv(path, log);
}

}  // namespace qsim::tool
