/* qsim completion and the manual page: what bash offers for a line typed so far, every option of
 * every command's --help in the script and the page, and man(1) rendering the page. */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "qsim_test_support.h"

namespace qsim::testing {
namespace {

// Each test starts from the output of a fresh qsim process. The bash script is saved in a
// temporary folder and driven through offered(), which fakes a completion request. The coverage
// test takes the option names out of each command's help with longOptions() and looks them up in
// both scripts and the page, while zsh and man read the real zsh script and built page themselves.
// The tests share only this command list, so a new command is covered once it has an entry here.
const char *const kCommands[] = {"run",     "verify",  "sweep",     "accuracy",
                                 "targets", "version", "completion"};

// What bash's completion offers for the words typed so far (the last one being completed).
std::string offered(const std::string &script, const std::string &line) {
    // Sets by hand what bash sets before it calls a completion function. read drops a trailing
    // blank, so an empty word is added when the line ends in one: "qsim run --mode " gives four
    // words and COMP_CWORD 3, a new word, while "qsim r" gives two words and COMP_CWORD 1, the
    // word "r" itself.
    const std::string program =
        "source \"$1\"; read -ra COMP_WORDS <<<\"$2\"; [[ $2 == *' ' ]] && COMP_WORDS+=('');"
        "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=(); _qsim; echo \"${COMPREPLY[*]}\"";
    // After -c, the word "bash" becomes $0, so the script is $1 and the line $2. Passed as
    // arguments, they need no quoting inside the program.
    ProcessResult r = runProcess("/bin/bash", {"-c", program, "bash", script, line});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::string out = r.out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// Names that repeat in the text are merged. A letter must follow the two hyphens, so a bare "--"
// or a short option such as -q is not picked up.
std::set<std::string> longOptions(const std::string &text) {
    std::set<std::string> options;
    const std::regex option("--[a-z][a-z0-9-]*");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
         it != std::sregex_iterator(); ++it)
        options.insert(it->str());
    return options;
}

TEST(QsimCompletion, BashOffersCommandsOptionsValuesAndFiles) {
    TempFolder dir;
    ProcessResult script = qsim({"completion", "bash"});
    ASSERT_EQ(script.exitCode, 0) << script.err;
    dir.write("qsim.bash", script.out);
    dir.write("u-input.csv", "u\n1\n");
    // Shares the prefix "q" with qsim.bash in the same folder, so offering files as well as
    // folders would change the answer of the last case.
    std::filesystem::create_directory(dir.file("qdir"));
    const std::string file = dir.file("qsim.bash");
    struct Case {
        std::string line, offered;
    } cases[] = {
        {"qsim r", "run"},
        {"qsim -q ve", "verify version"},
        {"qsim run --mode ", "normal modelref sil pil fmu"},
        {"qsim run --protocol u", "udp udp-loss-detection"},
        {"qsim verify --nan-policy ", "exact any"},
        {"qsim run --target aa", "aarch64"},
        {"qsim verify --targets host,cortex-m", "host,cortex-m3 host,cortex-m4f host,cortex-m7"},
        {"qsim sweep --modes normal,s", "normal,sil"},
        {"qsim run --st", "--start-time --stop-time --step"},
        {"qsim run --with", "--with-input"},
        {"qsim sweep --ju", "--junit"},
        {"qsim completion ", "bash zsh"},
        {"qsim run --input " + dir.file("u-"), dir.file("u-input.csv")},
        // A folder where one is expected: the file beside it is not offered.
        {"qsim verify --output-dir " + dir.file("q"), dir.file("qdir")},
    };
    // The candidates are compared as one joined string, so a missing, extra or reordered one
    // fails. In a comma list the part already typed is repeated in each candidate, because bash
    // replaces the whole word.
    for (const Case &c : cases) EXPECT_EQ(offered(file, c.line), c.offered) << c.line;
}

// The script and the page come from the tables --help prints: every option of every command.
TEST(QsimCompletion, ScriptsAndPageHoldEveryOptionOfEveryCommand) {
    ProcessResult bash = qsim({"completion", "bash"});
    ProcessResult zsh = qsim({"completion", "zsh"});
    ProcessResult page = qsim({"man-page"});
    ASSERT_EQ(bash.exitCode, 0) << bash.err;
    ASSERT_EQ(zsh.exitCode, 0) << zsh.err;
    ASSERT_EQ(page.exitCode, 0) << page.err;
    // The page spells hyphens for roff.
    const std::string pageText = std::regex_replace(page.out, std::regex(R"(\\-)"), "-");
    for (const char *command : kCommands) {
        ProcessResult help = qsim({command, "--help"});
        ASSERT_EQ(help.exitCode, 0) << command << help.err;
        // Cut before the exit status text, so that only options listed above it count. Without
        // that text find gives npos and the whole help is used.
        std::set<std::string> options =
            longOptions(help.out.substr(0, help.out.find("Exit status")));
        // Keeps the loop below from passing with nothing, or only one option, to look up.
        EXPECT_GT(options.size(), 1u) << command;
        for (const std::string &option : options) {
            EXPECT_NE(bash.out.find(option), std::string::npos) << command << " " << option;
            // The quote before and the bracket after pin the whole name: --step is not satisfied
            // by --steps-per-message.
            EXPECT_NE(zsh.out.find("'" + option + "["), std::string::npos)
                << command << " " << option;
            EXPECT_NE(pageText.find(option), std::string::npos) << command << " " << option;
        }
        EXPECT_NE(pageText.find(std::string(".SS \"qsim ") + command + "\""), std::string::npos)
            << command;
    }
    EXPECT_EQ(page.out.find("man-page"), std::string::npos) << "the hidden command stays hidden";
}

TEST(QsimCompletion, ZshReadsItsScript) {
    if (!std::filesystem::exists("/usr/bin/zsh")) SKIP_OR_FAIL_IN_CI("zsh is not installed");
    TempFolder dir;
    dir.write("_qsim", qsim({"completion", "zsh"}).out);
    // With -n zsh parses the script without running it, so this checks syntax and not what is
    // offered.
    ProcessResult r = runProcess("/usr/bin/zsh", {"-n", dir.file("_qsim")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST(QsimCompletion, ManRendersTheBuiltPage) {
    // The fixed width and locale make the text the same on each machine, and cat as pager keeps
    // man from waiting for a key. -l takes a file path instead of searching the manual folders.
    ProcessResult r = runProcess("/usr/bin/man", {"-l", QSIM_TEST_MAN_PAGE},
                                 {"MANWIDTH=100", "MANPAGER=cat", "PAGER=cat", "LC_ALL=C.UTF-8"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // A formatting warning fails the test even when man exits with 0.
    EXPECT_EQ(r.err, "");
    for (const char *part : {"QSIM(1)", "NAME", "SYNOPSIS", "qsim run", "qsim verify",
                             "--with-input", "--nan-policy", "Exit status: 0 success"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
}

TEST(QsimCompletion, AnUnknownShellIsAUsageError) {
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"completion", "fish"}, std::vector<std::string>{"completion"}}) {
        ProcessResult r = qsim(args);
        EXPECT_EQ(r.exitCode, 2) << r.out;
        EXPECT_NE(r.err.find("qsim: error:"), std::string::npos) << r.err;
        // The output is meant to be sourced or saved as a script, so an error must leave it empty.
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
}  // namespace qsim::testing
