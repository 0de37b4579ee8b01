/*
 * Turns host arrays into strings, lists and message values and builds the cell array that goes
 * back, with arrayText as the shared base, so that a null pointer or an array of another class
 * gives an empty optional or a descriptive text rather than an error.
 */
#include "host/xil/mx_values.h"

#include "host/xil/message_catalog.h"

namespace qsim::xil {

std::optional<std::string> arrayText(const mxArray *array) {
    if (array == nullptr || !mxIsChar(array)) return std::nullopt;
    // mxArrayToString allocates the buffer, so the text is copied out and the buffer given back
    // with mxFree.
    char *text = mxArrayToString(array);
    if (text == nullptr) return std::nullopt;
    std::string out(text);
    mxFree(text);
    return out;
}

std::optional<std::vector<std::string>> arrayTextList(const mxArray *array) {
    if (array == nullptr || !mxIsCell(array)) return std::nullopt;
    std::vector<std::string> texts;
    const std::size_t n = mxGetNumberOfElements(array);
    for (std::size_t i = 0; i < n; ++i) {
        // One unset or non-char cell rejects the whole list; a cell array without elements gives
        // an empty list.
        auto text = arrayText(mxGetCell(array, i));
        if (!text) return std::nullopt;
        texts.push_back(std::move(*text));
    }
    return texts;
}

MessageValue arrayMessageValue(const mxArray *array) {
    if (auto text = arrayText(array)) return *text;
    if (array != nullptr && mxIsDouble(array)) {
        const std::size_t n = mxGetNumberOfElements(array);
        if (n == 1) return mxGetScalar(array);
        const double *values = mxGetPr(array);
        // The elements 1 and 2.5 become "[1 2.5]"; an empty double array becomes "[]".
        std::string out = "[";
        for (std::size_t i = 0; i < n && values != nullptr; ++i)
            out += (i ? " " : "") + formatValue(values[i]);
        return out + "]";
    }
    if (array == nullptr || mxIsEmpty(array)) return std::string("[]");
    if (mxIsCell(array)) return std::string("(a cell array)");
    if (mxIsStruct(array)) return std::string("(a struct array)");
    return std::string("(a value of unknown class)");
}

mxArray *createTextList(const std::vector<std::string> &texts) {
    mxArray *cell = mxCreateCellMatrix(1, texts.size());
    // mxSetCell hands the string to the cell array, so destroying the cell frees both.
    for (std::size_t i = 0; i < texts.size(); ++i)
        mxSetCell(cell, i, mxCreateString(texts[i].c_str()));
    return cell;
}

}  // namespace qsim::xil
