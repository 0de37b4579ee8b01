// The bare-metal start-up's command-line splitting (the emulator's semihosting arguments into
// main's argv), on the host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

extern "C" {
#include "command_line.h"
}

namespace {

// count is -1 when the words don't fit, and words is then empty.
struct Split {
    int count;
    std::vector<std::string> words;
};

// The text is copied into a writable, zero-terminated buffer, and the words become strings before
// that buffer goes out of scope.
Split split(const std::string &text, int max) {
    std::vector<char> line(text.begin(), text.end());
    line.push_back('\0');
    std::vector<char *> words(static_cast<std::size_t>(max), nullptr);
    Split s{splitCommandLine(line.data(), words.data(), max), {}};
    for (int i = 0; i < s.count; ++i) s.words.emplace_back(words[static_cast<std::size_t>(i)]);
    // A null entry follows the last word, as in argv, and takes one of the max places. That is why
    // "one" with max 1 is refused, while three words fit in 4 and four don't.
    if (s.count >= 0) {
        EXPECT_EQ(words[static_cast<std::size_t>(s.count)], nullptr);
    }
    return s;
}

TEST(CommandLine, SplitsAtBlanksIntoAtMostTheWordsThatFit) {
    struct Case {
        std::string line;
        int max;
        int count;
        std::vector<std::string> words;
    };
    for (const Case &c : {
             // Runs of spaces and tabs count as one separator, and blanks at either end add no
             // empty words.
             Case{"Quillet_sweep hashes 0 ffff", 16, 4, {"Quillet_sweep", "hashes", "0", "ffff"}},
             Case{"  a\t\tb  ", 16, 2, {"a", "b"}},
             Case{"", 16, 0, {}},
             Case{"   ", 16, 0, {}},
             Case{"one", 1, -1, {}},
             Case{"a b c", 4, 3, {"a", "b", "c"}},
             Case{"a b c d", 4, -1, {}},
         }) {
        SCOPED_TRACE("'" + c.line + "' max " + std::to_string(c.max));
        const Split s = split(c.line, c.max);
        EXPECT_EQ(s.count, c.count);
        EXPECT_EQ(s.words, c.words);
    }
}

}  // namespace
