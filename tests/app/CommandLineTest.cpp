// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandLine.h"

#include <gtest/gtest.h>

using cv::app::answerCommandLine;

namespace {

// Runs answerCommandLine over a table of argument lists to check which ones it answers itself and
// which ones let the program run, then checks the content and line width of the help text. Each
// row pairs the arguments with the expected status and output, and the loop adds the program's
// name in front.
struct Case {
    std::vector<std::string> args; // after the program's name
    std::optional<int> status;     // nothing: the program runs
    const char* out;               // how standard output begins
    const char* err;               // standard error, whole
};

} // namespace

TEST(CommandLine, HelpVersionAndUnknownOptionsAreAnsweredAndEverythingElseRuns) {
    // The rows also fix the precedence. "--help" wins over an unknown option and over "--version",
    // wherever it stands; without it, the first unknown option is the one reported. The word after
    // "--bar" belongs to it, and nothing after "--" is treated as an option.
    const Case cases[] = {
        {{}, std::nullopt, "", ""},
        {{"--bar", "json"}, std::nullopt, "", ""},
        {{"--bar=text"}, std::nullopt, "", ""},
        {{"--bar", "--odd"}, std::nullopt, "", ""}, // the bar says what it takes
        {{"autostart-word", "-"}, std::nullopt, "", ""},
        {{"--", "-x", "--help"}, std::nullopt, "", ""},
        {{"-session", "1234abcd"}, std::nullopt, "", ""},
        {{"--history"}, std::nullopt, "", ""},
        {{"--history", "csv", "--since", "2026-12-18"}, std::nullopt, "", ""},
        {{"--help"}, 0, "Usage: calorvane [--bar json|text]\n", ""},
        {{"-h"}, 0, "Usage: calorvane", ""},
        {{"-x", "--help"}, 0, "Usage: calorvane", ""},
        {{"--bar", "json", "--help"}, 0, "Usage: calorvane", ""},
        {{"--version"}, 0, "calorvane 1.6.0\n", ""},
        {{"--version", "--help"}, 0, "Usage: calorvane", ""},
        {{"-x"}, 2, "", "calorvane: unknown option \"-x\"; see calorvane --help\n"},
        {{"word", "--verbose", "-q"},
         2,
         "",
         "calorvane: unknown option \"--verbose\"; see calorvane --help\n"},
        {{"--help=yes"}, 2, "", "calorvane: unknown option \"--help=yes\"; see calorvane --help\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"calorvane"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto answer = answerCommandLine(args);
        std::string shown;
        for (const auto& a : c.args)
            shown += a + " ";
        // This has to stop the test on a mismatch, because the checks below dereference both the
        // answer and the expected status.
        ASSERT_EQ(answer.has_value(), c.status.has_value()) << shown;
        if (!answer) continue;
        EXPECT_EQ(answer->status, *c.status) << shown;
        // A search from the end limited to position 0 can match only at the start, so this tests a
        // prefix. An empty expected text therefore matches whatever was printed.
        EXPECT_EQ(answer->out.rfind(c.out, 0), 0u) << shown << answer->out;
        EXPECT_EQ(answer->err, c.err) << shown;
    }
}

// The help names what a user can set: the options, the environment and the
// files the program reads.
TEST(CommandLine, TheHelpNamesTheOptionsTheEnvironmentAndTheFiles) {
    const std::string help = cv::app::helpText();
    for (const char* word :
         {"--bar json|text", "--history", "--since DATE", "XDG_STATE_HOME", "history.bin", "--version", "--help", "CALORVANE_ENDPOINTS", "XDG_CONFIG_HOME",
          "XDG_RUNTIME_DIR", "QT_QPA_PLATFORM", "settings.store", "registry.store", "Calorvane.ini",
          "Glyphora/", "instance.lock", "autostart/Calorvane.desktop", "CalorvaneOpt.dll", "Exit status"})
        EXPECT_NE(help.find(word), std::string::npos) << word;
    for (size_t start = 0, end; start < help.size(); start = end + 1) {
        end = help.find('\n', start);
        // The length is in bytes and leaves out the newline; exactly 80 still passes.
        EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
    }
}
