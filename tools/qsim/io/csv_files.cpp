/* CSV input and output. */
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <vector>

#include "log.h"
#include "number_text.h"
#include "signal_files.h"
#include "write_target.h"

namespace qsim::tool {
namespace {

std::vector<std::string> splitFields(const std::string &line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, ',')) fields.push_back(field);
    if (!line.empty() && line.back() == ',') fields.emplace_back();
    return fields;
}

std::string lowerTrimmed(std::string s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
    size_t start = s.find_first_not_of(" \t\"");
    s = start == std::string::npos ? "" : s.substr(start);
    while (!s.empty() && s.back() == '"') s.pop_back();
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A line of a signal file is short; a longer one means the file is no signal file (or never
// ends, as /dev/zero), so reading stops there instead of growing without bound.
constexpr std::streamsize kMaxLineBytes = 65536;

enum class LineRead { Ok, End, TooLong };

// One line without its newline (NUL bytes kept), at most kMaxLineBytes long.
LineRead readLine(std::istream &in, std::vector<char> &buffer, std::string &line) {
    buffer.resize(static_cast<size_t>(kMaxLineBytes) + 1);
    in.getline(buffer.data(), kMaxLineBytes + 1);
    const std::streamsize got = in.gcount();
    if (got == 0 && in.eof()) return LineRead::End;
    if (in.fail() && !in.eof()) return LineRead::TooLong;
    const size_t length = static_cast<size_t>(got) - (in.eof() ? 0 : 1);
    line.assign(buffer.data(), length);
    in.clear(in.rdstate() & ~std::ios::failbit);
    return LineRead::Ok;
}

// A field without blanks around it and without the double quotes a CSV writer may put around
// a value as around a header name.
std::string unquoted(const std::string &field) {
    size_t start = field.find_first_not_of(" \t");
    size_t end = field.find_last_not_of(" \t\r");
    if (start == std::string::npos) return "";
    std::string s = field.substr(start, end - start + 1);
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
    return s;
}

// What is wrong with a value that did not read as a single-precision number.
std::string valueProblem(const std::string &text) {
    std::string s = unquoted(text);
    char *end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (!s.empty() && end == s.c_str() + s.size() &&
        (std::isinf(v) || std::fabs(v) > std::numeric_limits<float>::max())) {
        return "is out of single-precision range (largest magnitude 3.4028235e38)";
    }
    return "is not a number";
}

// A hint for a file written with another convention: ';' between columns, a decimal comma.
std::string conventionHint(const std::string &line) {
    if (line.find(';') != std::string::npos) {
        return " (the file seems to separate its columns with ';': qsim reads comma-separated "
               "values with a decimal point, as 0.5,1.25)";
    }
    return "";
}

std::string tooLong(const std::string &path, size_t lineNo) {
    return path + ":" + std::to_string(lineNo) + ": the line is longer than " +
           std::to_string(kMaxLineBytes) + " bytes; this is not a signal file";
}

// A first line that is no text: a MAT-file under another name (its 128-byte header ends in the
// version 0x0100 and the endian mark "IM" or "MI"), or any file with NUL bytes in it.
std::optional<std::string> binaryHeader(const std::string &path, const std::string &line) {
    const bool matHeader = line.size() >= 128 && ((line.compare(124, 4, "\x00\x01IM", 4) == 0) ||
                                                  (line.compare(124, 4, "\x01\x00MI", 4) == 0));
    if (matHeader) {
        return path + ": this looks like a MAT-file; name it .mat to read it as one";
    }
    if (line.find('\0') != std::string::npos) {
        return path +
               ":1: the header holds NUL bytes; this is not a CSV file (a MAT-file? name "
               "it .mat)";
    }
    return std::nullopt;
}

// The default names a header's column is read by: 't' or 'time' for the time, 'u' for the input
// (any case, quotes and blanks around them allowed).
bool isDefaultTime(const std::string &field) {
    const std::string name = lowerTrimmed(field);
    return name == "t" || name == "time";
}
bool isDefaultInput(const std::string &field) { return lowerTrimmed(field) == "u"; }

// The time column (-1: none) and the input column of a header. With names given, the columns of
// those names (exactly as written, without quotes or blanks around them); else the default names,
// and a column of any other name is refused: guessing what it holds could squeeze or skip a
// stimulus without a word.
std::optional<std::string> findColumns(const std::string &path, const std::string &line,
                                       const std::vector<std::string> &header,
                                       const InputNames &names, int &tColumn, int &uColumn) {
    const std::string shownLine = log::shown(line);
    auto isTime = [&](const std::string &field) {
        return names.time.empty() ? isDefaultTime(field) : unquoted(field) == names.time;
    };
    auto isInput = [&](const std::string &field) {
        return names.value.empty() ? isDefaultInput(field) : unquoted(field) == names.value;
    };
    int unread = -1;  // the first column of another name
    for (size_t i = 0; i < header.size(); ++i) {
        const bool time = isTime(header[i]);
        if (!time && !isInput(header[i])) {
            if (unread < 0) unread = static_cast<int>(i);
            continue;
        }
        int &column = time ? tColumn : uColumn;
        if (column >= 0) {
            const std::string what =
                time ? (names.time.empty() ? std::string("time columns")
                                           : "columns '" + names.time + "'")
                     : "columns '" + (names.value.empty() ? std::string("u") : names.value) + "'";
            return path + ":1: the header '" + shownLine + "' has two " + log::shown(what) + " (" +
                   std::to_string(column + 1) + " and " + std::to_string(i + 1) +
                   "); which one is meant is not clear";
        }
        column = static_cast<int>(i);
    }
    if (!names.time.empty() && tColumn < 0) {
        return path + ":1: the header '" + shownLine + "' has no column '" +
               log::shown(names.time) + "' (--time-column)";
    }
    if (uColumn < 0) {
        if (!names.value.empty()) {
            return path + ":1: the header '" + shownLine + "' has no column '" +
                   log::shown(names.value) + "' (--input-column)";
        }
        return path + ":1: the header '" + shownLine + "' has no column 'u'; expected 't,u'" +
               conventionHint(line);
    }
    if (unread >= 0 && !names.named()) {
        return path + ":1: the header '" + shownLine + "' has a column '" +
               log::shown(unquoted(header[static_cast<size_t>(unread)])) + "' (column " +
               std::to_string(unread + 1) +
               ") that qsim does not read; it reads the time from 't' or 'time' and the input "
               "from 'u': name the columns to read with --time-column NAME and "
               "--input-column NAME";
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> checkInputTimes(const std::string &path, const InputSignal &input) {
    for (size_t i = 0; i < input.time.size(); ++i) {
        if (!std::isfinite(input.time[i])) {
            return path + ": time of sample " + std::to_string(i + 1) + " is not finite";
        }
        if (i > 0 && input.time[i] < input.time[i - 1]) {
            return path + ": time of sample " + std::to_string(i + 1) + " (" +
                   numberText(input.time[i]) + ") lies before the one above it";
        }
    }
    return std::nullopt;
}

std::optional<std::string> readInputCsv(const std::string &path, InputSignal &input,
                                        const InputNames &columns) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        return "cannot read input file '" + path + "': it is a directory";
    }
    // Never an open that blocks (a FIFO at the path).
    if (auto opened = qsim::files::openForReading(path); opened.ok())
        close(opened.value());
    else
        return "cannot read input file '" + path + "': " + opened.error();
    std::ifstream in(path);
    if (!in) return "cannot open input file '" + path + "': " + std::strerror(errno);
    std::string line;
    std::vector<char> buffer;
    LineRead read = readLine(in, buffer, line);
    if (read == LineRead::TooLong) return tooLong(path, 1);
    if (read == LineRead::End) return path + ": the file is empty; expected a header 't,u'";
    if (auto binary = binaryHeader(path, line)) return binary;
    // Spreadsheets often start a UTF-8 file with a byte-order mark; it belongs to no column.
    if (line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    std::vector<std::string> header = splitFields(line);
    int tColumn = -1, uColumn = -1;
    if (auto e = findColumns(path, line, header, columns, tColumn, uColumn)) return e;
    input = InputSignal{};
    size_t lineNo = 1;
    while ((read = readLine(in, buffer, line)) == LineRead::Ok) {
        ++lineNo;
        if (lowerTrimmed(line).empty()) continue;
        std::vector<std::string> fields = splitFields(line);
        if (fields.size() != header.size()) {
            std::string hint = conventionHint(line);
            if (hint.empty() && fields.size() > header.size()) {
                hint = " (a decimal comma? qsim reads numbers with a decimal point, as 0.5)";
            }
            return path + ":" + std::to_string(lineNo) + ": " + std::to_string(fields.size()) +
                   " fields where the header has " + std::to_string(header.size()) + hint;
        }
        const std::string uText = unquoted(fields[static_cast<size_t>(uColumn)]);
        auto u = parseDouble(uText);
        auto us = parseSingle(uText);
        if (!u || !us) {
            return path + ":" + std::to_string(lineNo) + ": u value '" + log::shown(uText) + "' " +
                   valueProblem(uText) + conventionHint(line);
        }
        if (tColumn >= 0) {
            const std::string tText = unquoted(fields[static_cast<size_t>(tColumn)]);
            auto t = parseDouble(tText);
            if (!t) {
                return path + ":" + std::to_string(lineNo) + ": t value '" + log::shown(tText) +
                       "' is not a number" + conventionHint(line);
            }
            input.time.push_back(*t);
        }
        input.value.push_back(*u);
        input.single.push_back(*us);
    }
    if (read == LineRead::TooLong) return tooLong(path, lineNo + 1);
    if (in.bad()) return "cannot read input file '" + path + "': " + std::strerror(errno);
    if (input.value.empty()) return path + ": the file has a header but no samples";
    return checkInputTimes(path, input);
}

bool isMatFile(const std::string &path) {
    return path.size() >= 4 && (path.compare(path.size() - 4, 4, ".mat") == 0 ||
                                path.compare(path.size() - 4, 4, ".MAT") == 0);
}

std::optional<std::string> readInput(const std::string &path, InputSignal &input,
                                     const InputNames &columns, const InputNames &variables) {
    return isMatFile(path) ? readInputMat(path, input, variables)
                           : readInputCsv(path, input, columns);
}

}  // namespace qsim::tool
