// The tools' argument reader: values, ranges, choices, operands and the one style of error.
#include "args.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

enum class shape { round, square };

// The starting number and count lie outside their options' ranges, so a parsed value cannot be
// mistaken for them. A frame of -1 is a legal value, so there only given() tells whether the
// option was used.
struct values {
    bool flag = false;
    std::string text = "unset";
    double number = -1;
    long count = -1;
    int64_t frame = -1;
    shape form = shape::round;
};

// The reader of a tool with one option of each kind.
struct tool {
    // The options below are bound to these fields and parse() fills them in later, so `v` has to
    // stay in place as long as `cmd` is used; run() takes the tool by reference.
    values v;
    args::command cmd{"tool", "[options] IN OUT", "Does a thing.", "Exit status: 0 done."};
    // The order of these calls is the order of the lines in the help text, which the help test
    // compares in full.
    tool() {
        cmd.flag("--flag", "a flag", v.flag);
        cmd.text("--text", "WORD", "a text", v.text);
        cmd.number("--number", "X", "a number\nover two lines", v.number, 0, 1);
        cmd.whole("--count", "N", "a whole number", v.count, 2, 256);
        cmd.choice("--shape", "a shape", v.form, {{"round", shape::round}, {"square", shape::square}});
        cmd.alias("--colour", "--count");
        // The upper bound, 2 to the power 40, does not fit in 32 bits, so this option also covers
        // the 64-bit path.
        cmd.whole("--frame", "F", "a frame", v.frame, -1, 1LL << 40);
        // The third argument makes the help show this spelling beside --frame; --colour, added
        // without it, does not appear there.
        cmd.alias("-f", "--frame", true);
    }
};

struct run_result {
    // Empty when the tool should carry on with its work; otherwise the status to exit with, 0
    // after --help or --version and 2 by default after a mistake.
    std::optional<int> status;
    std::string err;
    std::vector<std::string> operands;
};

run_result run(tool& t, std::vector<std::string> given) {
    std::vector<const char*> argv{"/some/where/tool"};
    // The pointers stay good because `given` is a copy that lives until the function returns. No
    // null pointer closes the array, so parse() has to go by the count.
    for (const std::string& a : given) argv.push_back(a.c_str());
    run_result r;
    // Google Test allows one capture of a stream at a time, so a caller may capture standard
    // output around run() but not standard error.
    testing::internal::CaptureStderr();
    r.status = t.cmd.parse(static_cast<int>(argv.size()), argv.data(), r.operands);
    r.err = testing::internal::GetCapturedStderr();
    return r;
}

TEST(Args, ValuesAndOperandsAreTaken) {
    tool t;
    // A lone "-" is an operand, while "--" is dropped and turns what follows into operands, even
    // "--flag2". The count of 256 shows that the upper bound is included.
    const run_result r = run(t, {"in", "--flag", "--text", "a b", "--number=0.5", "--count", "256", "--shape",
                                 "square", "-", "--", "--flag2"});
    EXPECT_EQ(r.status, std::nullopt) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.operands, (std::vector<std::string>{"in", "-", "--flag2"}));
    EXPECT_TRUE(t.v.flag);
    EXPECT_EQ(t.v.text, "a b");
    EXPECT_EQ(t.v.number, 0.5);
    EXPECT_EQ(t.v.count, 256);
    EXPECT_EQ(t.v.form, shape::square);

    EXPECT_TRUE(t.cmd.given("--count"));
    EXPECT_FALSE(t.cmd.given("--frame"));

    // Another spelling is the same option; the later of two values is kept.
    tool alias;
    // The -1 after -f is taken as its value although it starts with a dash, and --frame then
    // replaces it. Asking given() for the main name also answers for the alias.
    EXPECT_EQ(run(alias, {"--colour", "7", "-f", "-1", "--frame", "1099511627776"}).status, std::nullopt);
    EXPECT_EQ(alias.v.count, 7);
    EXPECT_EQ(alias.v.frame, int64_t(1) << 40);
    EXPECT_TRUE(alias.cmd.given("--count"));
    EXPECT_TRUE(alias.cmd.given("--frame"));
    EXPECT_FALSE(alias.cmd.given("--flag"));
}

// A tool without operands refuses them as it refuses an unknown option.
TEST(Args, OptionsOnlyToolRefusesOperands) {
    // In both lists the last argument is the one refused: a plain word in the first, and in the
    // second an option's name that "--" has turned into an operand.
    for (const std::vector<const char*>& given : {std::vector<const char*>{"tool", "--flag", "in"},
                                                 std::vector<const char*>{"tool", "--", "--flag"}}) {
        tool t;
        testing::internal::CaptureStderr();
        // Without a vector for operands, parse() has nowhere to put them and reports the first one
        // as a mistake.
        EXPECT_EQ(t.cmd.parse(static_cast<int>(given.size()), given.data()), 2);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("tool: unknown argument '") + given.back() + "'\nTry 'tool --help'.\n");
    }
    tool t;
    const char* const flag_only[] = {"tool", "--flag"};
    EXPECT_EQ(t.cmd.parse(2, flag_only), std::nullopt);
    EXPECT_TRUE(t.v.flag);
}

// Each case holds only the middle of the message; the loop adds the tool's name and the pointer to
// --help, so a change in that frame fails every case.
TEST(Args, MistakesAreNamedOneWayWithTheUsageStatus) {
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--bogus=1"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--flag=yes"}, "--flag takes no value"},
        {{"--text"}, "--text needs a value (WORD)"},
        {{"--text="}, "--text needs a non-empty value"},
        {{"--number", "1.5"}, "--number needs a number from 0 to 1"},
        {{"--number", "0.5x"}, "--number needs a number from 0 to 1"},
        {{"--number", "nan"}, "--number needs a number from 0 to 1"},
        {{"--number", ""}, "--number needs a number from 0 to 1"},
        {{"--count", "2.5"}, "--count needs a whole number from 2 to 256"},
        {{"--count", "1"}, "--count needs a whole number from 2 to 256"},
        {{"--count", "1e300"}, "--count needs a whole number from 2 to 256"},
        // A whole number is written in decimal digits alone.
        {{"--count", "+3"}, "--count needs a whole number from 2 to 256"},
        {{"--count", " 3"}, "--count needs a whole number from 2 to 256"},
        {{"--count", "3.0"}, "--count needs a whole number from 2 to 256"},
        {{"--count", "0x10"}, "--count needs a whole number from 2 to 256"},
        {{"--count", "-"}, "--count needs a whole number from 2 to 256"},
        {{"--frame", "-2"}, "--frame needs a whole number from -1 to 1099511627776"},
        {{"--frame", "99999999999999999999"}, "--frame needs a whole number from -1 to 1099511627776"},
        {{"--shape", "oval"}, "--shape needs round or square"},
    };
    for (const auto& c : cases) {
        // A fresh tool for each case keeps values and given options from carrying over.
        tool t;
        const run_result r = run(t, c.args);
        EXPECT_EQ(r.status, 2) << c.says;
        EXPECT_EQ(r.err, "tool: " + c.says + "\nTry 'tool --help'.\n");
    }
    tool t;
    // Replaces the default status of 2 both for mistakes found by parse() and for those a tool
    // reports itself through bad().
    t.cmd.set_usage_status(1);
    EXPECT_EQ(run(t, {"--bogus"}).status, 1);
    testing::internal::CaptureStderr();
    // bad() prints the message and returns the usage status, so a tool can return its result
    // directly.
    EXPECT_EQ(t.cmd.bad("needs an input"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "tool: needs an input\nTry 'tool --help'.\n");
}

TEST(Args, HelpListsTheTableAndVersionEndsTheRun) {
    tool t;
    testing::internal::CaptureStdout();
    // --help ends the parse where it stands: the unknown option after it is not reported, and the
    // status is 0 rather than 2.
    EXPECT_EQ(run(t, {"--text", "x", "--help", "--bogus"}).status, 0);
    const std::string help = testing::internal::GetCapturedStdout();
    // Descriptions start after 17 characters. "--shape round|square" is too long for that column,
    // so its description moves to the next line, and the second line of --number gets the same
    // indent.
    EXPECT_EQ(help,
              "usage: tool [options] IN OUT\n"
              "Does a thing.\n"
              "\n"
              "Options:\n"
              "  --flag         a flag\n"
              "  --text WORD    a text\n"
              "  --number X     a number\n"
              "                 over two lines\n"
              "  --count N      a whole number\n"
              "  --shape round|square\n"
              "                 a shape\n"
              "  --frame F, -f  a frame\n"
              "  --help         this text\n"
              "  --version      the version of the program\n"
              "\n"
              "Exit status: 0 done.\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(run(t, {"--version"}).status, 0);
    // Searching backwards from position 0 can match only at the start, so this checks the
    // program's name and leaves the version number open.
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("kuvakalastamo ", 0), 0u);
}

}  // namespace
