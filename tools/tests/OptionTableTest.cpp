// The option table: values applied in command-line order, the errors a user
// meets, and a help text that lists every row of the table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OptionTable.h"
#include "ToolError.h"

namespace {

using namespace tool;

// The initial values double as the expected results for options a case doesn't mention, so
// changing one means changing the rows that rely on it.
struct Parsed {
    std::string effect;
    bool haveEffect = false;
    std::string output;
    double t = 0.5;
    int jobs = 1;
    std::vector<std::string> events; // flags and values in the order applied
};

// Ties the table's rows to the fields of p by pointer and by capture, so p must outlive every use
// of the table. Text, Number and Integer overwrite their field, so only the last value shows; the
// flags and the colour append to events, which makes the order visible.
void Build(COptionTable& table, Parsed* p) {
    // The separate bool tells whether the argument was given at all.
    table.Positional("EFFECT", &p->effect, &p->haveEffect);
    table.Text("-o,--output", "FILE", "where it goes", &p->output);
    // Both bounds are allowed values: the cases below pass 0 and 1.
    table.Number("--t", "T", "progress, 0 to 1", 0, 1, &p->t, "timing");
    // The line break in the description is deliberate: the help test checks how the second line is
    // indented.
    table.Integer("--jobs", "N", "threads,\nat most 64", 1, 64, &p->jobs, "timing");
    table.Flag(
        "--fade", "fade", [p] { p->events.push_back("fade"); }, "playing");
    table.Flag(
        "--no-fade", "no fade", [p] { p->events.push_back("no-fade"); }, "playing");
    // Two spellings of one row, both reaching the same callback, so the event doesn't show which
    // one was typed.
    table.Value(
        "--colour,--color", "RRGGBB", "colour",
        [p](const std::string& v) { p->events.push_back("colour " + v); }, "playing");
}

struct GoodCase {
    std::vector<std::string> args;
    std::string effect; // "" when none is given
    std::string output;
    double t;
    int jobs;
    std::vector<std::string> events;
};

TEST(OptionTable, AppliesValuesInCommandLineOrder) {
    // A repeated option keeps its last value, so --t=0.25 followed by --t 1 ends at 1. "-0" is
    // read as the value of --t despite its dash, and a lone "-" is positional.
    const GoodCase cases[] = {
        {{}, "", "", 0.5, 1, {}},
        {{"Wave", "-o", "a.png"}, "Wave", "a.png", 0.5, 1, {}},
        {{"--output=b.webp", "Wave"}, "Wave", "b.webp", 0.5, 1, {}},
        {{"--t", "-0"}, "", "", 0, 1, {}},
        {{"--t=0.25", "--jobs", "3", "--t", "1"}, "", "", 1, 3, {}},
        {{"--fade", "--no-fade", "--fade"}, "", "", 0.5, 1, {"fade", "no-fade", "fade"}},
        {{"--color", "ff0000", "--no-fade", "--colour=00ff00"},
         "",
         "",
         0.5,
         1,
         {"colour ff0000", "no-fade", "colour 00ff00"}},
        // A value is taken whatever it looks like; after "--" an argument
        // that looks like an option is positional.
        {{"-o", "--fade"}, "", "--fade", 0.5, 1, {}},
        {{"-o", "x.png", "--", "-dash"}, "-dash", "x.png", 0.5, 1, {}},
        {{"-"}, "-", "", 0.5, 1, {}},
    };
    for (const GoodCase& c : cases) {
        std::string joined;
        for (const std::string& a : c.args) {
            joined += " " + a;
        }
        SCOPED_TRACE("args:" + joined);
        // A new target and table for each case, so no value carries over from the one before.
        Parsed p;
        COptionTable table("try", "textfx try", "");
        Build(table, &p);
        // True means the command should go on; the help test below covers the false result.
        ASSERT_TRUE(table.Parse(c.args));
        // No case passes an empty effect, so an empty expected string can stand for "not given".
        EXPECT_EQ(p.haveEffect, !c.effect.empty());
        EXPECT_EQ(p.effect, c.effect);
        EXPECT_EQ(p.output, c.output);
        EXPECT_EQ(p.t, c.t);
        EXPECT_EQ(p.jobs, c.jobs);
        EXPECT_EQ(p.events, c.events);
    }
}

// The message is a fragment that must occur somewhere in the error text, so some rows leave out
// the hint about --help.
struct BadCase {
    std::vector<std::string> args;
    std::string message;
};

TEST(OptionTable, ReportsUsageErrorsInItsOwnWords) {
    const BadCase cases[] = {
        {{"-o"}, "option -o needs a value"},
        {{"Wave", "--jobs"}, "option --jobs needs a value"},
        {{"--jobs=0"}, "--jobs: 0 is out of range (1 to 64)"},
        {{"--jobs", "2.5"}, "--jobs: '2.5' is not a whole number"},
        {{"--t", "x"}, "--t: 'x' is not a number"},
        {{"--sparkle"}, "unknown option '--sparkle' (see 'textfx try --help')"},
        {{"-x", "Wave"}, "unknown option '-x'"},
        {{"Wave", "Sphere"}, "unexpected argument 'Sphere' (see 'textfx try --help')"},
        {{"Wave", "--", "-x"}, "unexpected argument '-x'"},
        {{"--fade=1"}, "option --fade takes no value"},
    };
    for (const BadCase& c : cases) {
        Parsed p;
        COptionTable table("try", "textfx try", "");
        Build(table, &p);
        try {
            table.Parse(c.args);
            ADD_FAILURE() << "no error, expected: " << c.message;
        } catch (const ToolError& e) {
            // Bad arguments have their own exit code, distinct from the kExitInput that the layout
            // tests expect for unusable text or fonts.
            EXPECT_EQ(e.code, kExitUsage);
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << "got: " << e.what();
        }
    }
}

TEST(OptionTable, HelpListsEveryRowUnderItsGroup) {
    Parsed p;
    COptionTable table("try", "textfx try EFFECT [options]", "Tries things.\n");
    Build(table, &p);
    // Rows without a group come first and have no heading. Descriptions start at column 23, as do
    // their continuation lines. "--colour, --color RRGGBB" ends at column 26, past that point, so
    // its description follows after two spaces instead.
    EXPECT_EQ(table.Help(), "usage: textfx try EFFECT [options]\n"
                            "\n"
                            "Tries things.\n"
                            "\n"
                            "  -o, --output FILE    where it goes\n"
                            "\n"
                            "timing:\n"
                            "  --t T                progress, 0 to 1\n"
                            "  --jobs N             threads,\n"
                            "                       at most 64\n"
                            "\n"
                            "playing:\n"
                            "  --fade               fade\n"
                            "  --no-fade            no fade\n"
                            "  --colour, --color RRGGBB  colour\n");
    // -h prints the same text and stops: nothing is applied.
    Parsed q;
    COptionTable again("try", "textfx try EFFECT [options]", "Tries things.\n");
    Build(again, &q);
    // Captured only around Parse, so the output compared is what -h itself printed.
    testing::internal::CaptureStdout();
    // --fade stands before -h and still must leave no event, so the table can't simply run
    // callbacks as it reads until it meets -h.
    EXPECT_FALSE(again.Parse({"--fade", "-h"}));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), table.Help());
    EXPECT_EQ(q.events, std::vector<std::string>{});
}

} // namespace
