// The textfx program as a user meets it: commands, messages and exit codes,
// and no half-written output after a failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "Suggest.h"
#include "ToolError.h"
#include "ToolTestUtil.h"

namespace {

using namespace tooltest;

// One failing command line and what it must produce. The message is matched as a substring, so a
// row can quote just the telling part of a longer line.
struct ErrorCase {
    std::vector<std::string> args; // "@" in an argument becomes the test's directory
    int exitCode;
    const char* message; // expected in stderr
};

class CliErrors : public ::testing::TestWithParam<ErrorCase> {};

// Runs the tool in a fresh directory and checks four things: the exit code, the message on stderr,
// an empty stdout and an empty directory. The last one also catches temporary files, and parent
// directories made before the failure.
TEST_P(CliErrors, ReportsAndWritesNothing) {
    const ErrorCase& c = GetParam();
    TempDir dir;
    std::vector<std::string> args;
    // Copied by value, since the row belongs to the shared test parameter and must not change.
    for (std::string a : c.args) {
        // Replaces the first "@" of an argument only: "@/a.webp" becomes the directory's path
        // followed by "/a.webp". Arguments without one pass through unchanged.
        size_t at = a.find('@');
        if (at != std::string::npos) {
            a.replace(at, 1, dir.Path());
        }
        args.push_back(a);
    }
    RunResult r = RunTool(args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << "stderr: " << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.List(), std::vector<std::string>{}) << "left behind in the output directory";
}

// Rows are grouped by exit code. Range rows sit just outside a limit where they can, such as 401
// for a size of 4 to 400, or 1 and 33 for a count of 2 to 32. Several rows depend on the machine:
// /etc/passwd serves as a file that is no font, a path below /dev/null as one that cannot be
// created, and the wqy-microhei.ttc row needs that font at that path with two faces. The
// suggestion rows depend on the real catalogue, so renaming an effect can change them.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliErrors,
    ::testing::Values(
        // Usage: 2.
        ErrorCase{{}, tool::kExitUsage, "usage: textfx COMMAND"},
        ErrorCase{{"paint"}, tool::kExitUsage, "unknown command 'paint'"},
        ErrorCase{{"render", "-o", "@/a.webp"}, tool::kExitUsage, "which effect?"},
        ErrorCase{{"render", "Stream"}, tool::kExitUsage, "no output"},
        ErrorCase{{"render", "Stream", "-o", "@/a.avi"},
                  tool::kExitUsage,
                  "must end in .webp, .png, .apng"},
        ErrorCase{{"render", "Stream", "-o", "@/a.webp", "--sparkle"},
                  tool::kExitUsage,
                  "unknown option '--sparkle'"},
        ErrorCase{{"render", "Stream", "-o"}, tool::kExitUsage, "option -o needs a value"},
        ErrorCase{{"render", "Stream", "-o", "@/a.webp", "--size", "0"},
                  tool::kExitUsage,
                  "--size: 0 is out of range (4 to 400)"},
        ErrorCase{{"render", "Stream", "-o", "@/a.webp", "--size", "401"},
                  tool::kExitUsage,
                  "--size: 401 is out of range"},
        ErrorCase{{"render", "Stream", "-o", "@/a.webp", "--size", "big"},
                  tool::kExitUsage,
                  "--size: 'big' is not a number"},
        ErrorCase{{"render", "Stream", "-o", "@/a.webp", "--fps", "0"},
                  tool::kExitUsage,
                  "--fps: 0 is out of range (1 to 120)"},
        ErrorCase{{"render", "Stream", "-o", "@/a.webp", "--fps=500"},
                  tool::kExitUsage,
                  "--fps: 500 is out of range"},
        ErrorCase{{"render", "Stream", "-o", "@/a.webp", "--width", "15"},
                  tool::kExitUsage,
                  "--width: 15 is out of range (16 to 4096)"},
        ErrorCase{{"render", "Stream", "-o", "@/a.webp", "--height", "5000"},
                  tool::kExitUsage,
                  "--height: 5000 is out of range (16 to 4096)"},
        ErrorCase{{"render", "Stream", "-o", "@/a.webp", "--width", "12.5"},
                  tool::kExitUsage,
                  "--width: '12.5' is not a whole number"},
        ErrorCase{{"render", "Stream", "-o", "@/a.webp", "--duration", "0"},
                  tool::kExitUsage,
                  "--duration: 0 is out of range (0.1 to 60)"},
        ErrorCase{{"render", "Stream", "-o", "@/a.png", "--t", "1.5"},
                  tool::kExitUsage,
                  "--t: 1.5 is out of range (0 to 1)"},
        ErrorCase{{"render", "Stream", "-o", "@/a.png", "--t", "-0.1"},
                  tool::kExitUsage,
                  "--t: -0.1 is out of range"},
        ErrorCase{{"render", "Stream", "-o", "@/a.webp", "--color", "red"},
                  tool::kExitUsage,
                  "--color: 'red' is not a colour"},
        ErrorCase{{"render", "Stream", "-o", "@/a.webp", "--align", "right"},
                  tool::kExitUsage,
                  "--align: 'right' is neither left nor center"},
        ErrorCase{{"render", "Stream", "-o", "@/a.webm", "--clip", "in=1s,out=x"},
                  tool::kExitUsage,
                  "--clip: out='x' is not a time"},
        ErrorCase{{"render", "Stream", "-o", "@/a.webm", "--exit-effect", "Twirl"},
                  tool::kExitUsage,
                  "--exit-effect: only with --clip"},
        ErrorCase{{"render", "Stream", "-o", "@/a.png", "--clip", "in=1s"},
                  tool::kExitUsage,
                  "-o FILE.png is one frame"},
        ErrorCase{{"render", "Stream", "-o", "@/a.webm", "--format", "avi"},
                  tool::kExitUsage,
                  "--format: 'avi' is not webp, png"},
        ErrorCase{{"render", "Stream", "-o", "@/a.gif", "--apng"},
                  tool::kExitUsage,
                  "--apng: only with -o FILE.png"},
        ErrorCase{{"render", "Stream", "--frames", "@/f", "--format", "mp4"},
                  tool::kExitUsage,
                  "--format needs -o FILE"},
        ErrorCase{{"render", "Stream", "-o", "@/a.gif", "--dither", "random"},
                  tool::kExitUsage,
                  "--dither: 'random' is not one of none, bayer"},
        ErrorCase{{"render", "Stream", "-o", "@/a.mp4", "--quality", "52"},
                  tool::kExitUsage,
                  "--quality: 52 is out of range (0 to 51)"},
        ErrorCase{{"render", "Stream", "-o", "@/a.gif", "--loop", "-1"},
                  tool::kExitUsage,
                  "--loop: -1 is out of range"},
        ErrorCase{{"sheet", "Stream", "-o", "@/s.png", "--frames-count", "1"},
                  tool::kExitUsage,
                  "--frames-count: 1 is out of range (2 to 32)"},
        ErrorCase{{"sheet", "Stream", "-o", "@/s.png", "--frames-count", "33"},
                  tool::kExitUsage,
                  "--frames-count: 33 is out of range"},
        ErrorCase{{"sheet", "Stream", "-o", "@/s.webp"}, tool::kExitUsage, "ending in .png"},
        ErrorCase{{"render", "Stream", "-o", "@/a.webp", "--size", "fitt"},
                  tool::kExitUsage,
                  "--size: 'fitt' is not a number, fit or fill"},
        ErrorCase{{"render", "Stream", "-o", "@/a.webp", "--background", "none"},
                  tool::kExitUsage,
                  "'none' is neither a colour (RRGGBB, e.g. ffcc00) nor transparent"},
        ErrorCase{{"render", "Stream", "-o", "@/a.webp", "--max-width", "15"},
                  tool::kExitUsage,
                  "--max-width: 15 is out of range (16 to 4096)"},
        ErrorCase{{"render", "Stream", "-o", "@/a.webp", "--tab-size", "0"},
                  tool::kExitUsage,
                  "--tab-size: 0 is out of range (1 to 32)"},
        ErrorCase{{"render", "Stream", "-o", "@/a.webp", "--fade=0"},
                  tool::kExitUsage,
                  "option --fade takes no value"},
        ErrorCase{{"gallery", "-o", "@/g", "--exit"},
                  tool::kExitUsage,
                  "--exit and --entrance do not apply"},
        ErrorCase{{"gallery"}, tool::kExitUsage, "no output directory"},
        ErrorCase{
            {"gallery", "-o", "@/g", "--jobs", "0"}, tool::kExitUsage, "--jobs: 0 is out of range"},
        // Input: 3.
        ErrorCase{{"render", "Stream Faed", "-o", "@/a.webp"},
                  tool::kExitInput,
                  "unknown effect 'Stream Faed'; did you mean 'Stream Fade'"},
        ErrorCase{{"render", "pop-up right 2", "-o", "@/a.webp"},
                  tool::kExitInput,
                  "did you mean 'Pop-Up Right 2'"},
        ErrorCase{{"sheet", "Sphear", "-o", "@/s.png"},
                  tool::kExitInput,
                  "did you mean 'Sphere' or 'Spread'"},
        ErrorCase{{"render", "Kaleidoscope Xyz", "-o", "@/a.webp"},
                  tool::kExitInput,
                  "'textfx list' shows the catalogue"},
        ErrorCase{
            {"render", "Stream", "-o", "@/a.mkv", "--clip", "out=1s", "--exit-effect", "Twirll"},
            tool::kExitInput,
            "did you mean 'Twirl'"},
        ErrorCase{{"render", "Stream", "-o", "@/a.webp", "--font", "No Such Family Qz"},
                  tool::kExitInput,
                  "unknown font family 'No Such Family Qz'"},
        ErrorCase{{"gallery", "-o", "@/g", "--font", "No Such Family Qz"},
                  tool::kExitInput,
                  "unknown font family"},
        ErrorCase{{"render", "Stream", "-o", "@/a.webp", "--font", "@/none.ttf"},
                  tool::kExitInput,
                  "none.ttf': No such file or directory"},
        ErrorCase{{"render", "Stream", "-o", "@/a.webp", "--font", "/etc/passwd"},
                  tool::kExitInput,
                  "'/etc/passwd' is not a font file"},
        ErrorCase{{"render", "Stream", "-o", "@/a.webp", "--font",
                   "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc#2"},
                  tool::kExitInput,
                  "holds 2 faces (#0 to #1); #2 is not one of them"},
        ErrorCase{{"render", "Stream", "-o", "@/a.webp", "--text", ""},
                  tool::kExitInput,
                  "the text is empty"},
        ErrorCase{{"render", "Stream", "-o", "@/a.webp", "--text", "  \\n "},
                  tool::kExitInput,
                  "the text has no visible character"},
        // Output: 4.
        ErrorCase{
            {"render", "Stream", "-o", "@/missing/a.webp"}, tool::kExitOutput, "cannot write '"},
        ErrorCase{
            {"render", "Stream", "-o", "@/missing/a.mp4"}, tool::kExitOutput, "cannot write '"},
        ErrorCase{{"render", "Stream", "--frames", "/dev/null/f"},
                  tool::kExitOutput,
                  "cannot write '/dev/null/f'"},
        ErrorCase{
            {"sheet", "Stream", "-o", "@/missing/s.png"}, tool::kExitOutput, "cannot write '"},
        ErrorCase{
            {"gallery", "-o", "/dev/null/g"}, tool::kExitOutput, "cannot write '/dev/null/g'"},
        // Module: 5.
        ErrorCase{{"list", "--module", "@/none.so"}, tool::kExitModule, "cannot load the module"}));

TEST(Cli, ExistingNameThatIsADirectoryIsAnOutputError) {
    TempDir dir;
    // Sets up the conflict: --frames makes a directory, here deliberately named like a WebP file,
    // while -o writes an ordinary animation next to it. Low rate and short duration keep the run
    // small.
    ASSERT_EQ(RunTool({"render", "Stream", "-o", dir.Path() + "/x.webp", "--frames",
                       dir.File("f.webp"), "--fps", "2", "--duration", "1"})
                  .exitCode,
              0);
    RunResult r = RunTool({"render", "Stream", "-o", dir.File("f.webp")});
    EXPECT_EQ(r.exitCode, tool::kExitOutput);
    EXPECT_NE(r.err.find("it is a directory"), std::string::npos) << r.err;
    // A directory the tool did not make is never replaced.
    RunResult g = RunTool({"gallery", "-o", dir.Path()});
    EXPECT_EQ(g.exitCode, tool::kExitOutput);
    EXPECT_NE(g.err.find("did not make"), std::string::npos) << g.err;
    // Both refused commands must leave what was there: the frame directory and the first
    // animation, with nothing added.
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"f.webp", "x.webp"}));
}

// Checks that an output's extension is recognised in any mix of cases while the file keeps the
// name as typed, and that --frames creates missing parent directories.
TEST(Cli, OutputNamesInAnyCaseAndFramesMakeTheirParents) {
    TempDir dir;
    const std::vector<std::string> quick = {"--fps", "2", "--duration", "0.5"};
    const std::vector<std::vector<std::string>> commands = {
        {"render", "Stream", "-o", dir.File("a.PNG")},
        {"render", "Stream", "-o", dir.File("b.WebP")},
        {"render", "Stream", "--frames", dir.File("c/d/e")},
        {"sheet", "Stream", "-o", dir.File("s.Png"), "--frames-count", "2"},
    };
    // Each command is copied so that the quick options can be appended. They go to sheet as well,
    // so that command has to accept --fps and --duration too.
    for (std::vector<std::string> args : commands) {
        args.insert(args.end(), quick.begin(), quick.end());
        RunResult r = RunTool(args);
        EXPECT_EQ(r.exitCode, 0) << args[2] << " " << args[3] << ": " << r.err;
    }
    // No --width was given, so this also pins the default width of 640.
    EXPECT_EQ(ReadPng(dir.File("a.PNG")).width, 640);
    // Half a second at 2 frames per second is a product of 1, yet two frames are expected; the
    // frame count is not simply rate times duration.
    EXPECT_EQ(DecodeWebP(ReadFile(dir.File("b.WebP"))).size(), 2u);
    // Frame files are numbered from 1 with four digits, and frames.txt is written beside them.
    EXPECT_TRUE(Exists(dir.File("c/d/e/frame-0001.png")));
    EXPECT_TRUE(Exists(dir.File("c/d/e/frames.txt")));
    // The listing shows the top level only, so the nested frame directory appears as "c".
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"a.PNG", "b.WebP", "c", "s.Png"}));
}

// A command's extra arguments with one text that must be in stderr and one that must not. An empty
// note works without a special case because an empty string is found in any string. The forbidden
// text must not be empty, for the same reason: it would always be found and the row would fail.
struct NoteCase {
    std::vector<std::string> args;
    const char* note;  // expected in stderr; "" for no note at all
    const char* never; // must not be in stderr
};

// Covers the outcomes for text in a frame: too large but helped by fitting, too large even at the
// smallest size, and fitting already. Rows without --text use the tool's default text, which is
// too long for a 16 by 16 frame, while a single "a" can be made to fit.
TEST(Cli, TooLargeTextGetsANoteThatHolds) {
    const NoteCase cases[] = {
        // Fit would help: the note says so.
        {{"--text", "a", "--width", "16", "--height", "16", "--size", "40"},
         "--size fit makes it fit",
         "smallest"},
        // Fit cannot help: the note does not pretend it could.
        {{"--width", "16", "--height", "16", "--size", "fit"},
         "this is the smallest size",
         "makes it fit"},
        {{"--width", "16", "--height", "16", "--size", "30"},
         "it does not fit even at the smallest size, 4 px",
         "makes it fit"},
        // Text that fits: no note.
        {{"--text", "a", "--width", "64", "--height", "64", "--size", "20"}, "", "note:"},
    };
    for (const NoteCase& c : cases) {
        TempDir dir;
        // The common part of every row. A .png output is a single frame, which keeps each run
        // short.
        std::vector<std::string> args = {"render", "Wave", "-o", dir.File("w.png")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = RunTool(args);
        // Text that does not fit is no error: the file is still written, the exit code is 0, and
        // the note goes to stderr.
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find(c.note), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(c.never), std::string::npos) << r.err;
    }
}

// The text is "a", U+E000, "b", U+0378, U+E000, a space and U+65E5, written as UTF-8 bytes. The
// literal is split before "b" because b is a hex digit and would otherwise be read as part of the
// \x80 escape. The machine needs DejaVu Sans and some font with U+65E5 for the expectations to
// hold.
TEST(Cli, MissingGlyphsAreNamedOnceAndDrawnAnyway) {
    TempDir dir;
    // U+E000 (private use) and U+0378 (unassigned) are in no installed font;
    // U+E000 comes twice.
    RunResult r =
        RunTool({"sheet", "Stream", "-o", dir.File("s.png"), "--frames-count", "2", "--text",
                 "a\xee\x80\x80"
                 "b\xcd\xb8\xee\x80\x80 \xe6\x97\xa5"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The missing characters are listed in order of first appearance, not by value: U+E000 comes
    // before U+0378.
    EXPECT_NE(r.err.find("warning: no installed font has U+E000, U+0378; drawn as the .notdef "
                         "glyph of 'DejaVu Sans'"),
              std::string::npos)
        << r.err;
    // Both rows of the sheet lay the text out; it is named once.
    size_t first = r.err.find("U+E000");
    // The search resumes one past the first hit. Had there been none, npos + 1 would wrap to 0 and
    // search the whole text again, so the expectation above is what proves the first mention.
    EXPECT_EQ(r.err.find("U+E000", first + 1), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("U+65E5"), std::string::npos) << "a CJK face has it: " << r.err;
    EXPECT_TRUE(Exists(dir.File("s.png")));
}

// Builds the same gallery twice at one path. The second run must replace the first, unlike a
// directory the tool did not make, which it refuses to touch.
TEST(Cli, GalleryIsReplacedWhole) {
    TempDir dir;
    // Tiny frames, a low rate and a short duration, because every effect is rendered, and the
    // whole gallery twice.
    const std::vector<std::string> small = {"--width", "48",         "--height", "24",     "--fps",
                                            "2",       "--duration", "0.5",      "--size", "8"};
    // Neither a nor a/b exists yet, so the first run also has to create the parents.
    std::vector<std::string> args = {"gallery", "-o", dir.File("a/b/g")};
    args.insert(args.end(), small.begin(), small.end());
    RunResult first = RunTool(args);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // Each of the 53 effects is rendered as an entrance and as an exit, and 53 * 2 = 106.
    EXPECT_NE(first.out.find("106 animations of 53 effects"), std::string::npos) << first.out;
    RunResult again = RunTool(args);
    ASSERT_EQ(again.exitCode, 0) << again.err;
    // Only the gallery is there: no temporary or previous directory beside it.
    EXPECT_EQ(dir.List(), std::vector<std::string>{"a"});
    std::vector<uint8_t> html = ReadFile(dir.File("a/b/g/index.html"));
    std::string page(html.begin(), html.end());
    EXPECT_NE(page.find("<meta name=\"generator\" content=\"textfx gallery\">"), std::string::npos);
    // The page names each animation and its frame sheet, and brings the
    // family table it reads.
    EXPECT_NE(page.find("\"file\": \"52-core-exit.webp\", \"sheet\": \"52-core-exit-frames.webp\""),
              std::string::npos);
    // File names are built from the catalogue index in two digits, the effect's name in lower case
    // with hyphens, and the direction. The index starts at 0, so 52 is the last of 53 effects; the
    // frame sheet adds "-frames".
    EXPECT_TRUE(Exists(dir.File("a/b/g/52-core-exit-frames.webp")));
    EXPECT_TRUE(Exists(dir.File("a/b/g/families.js")));
    EXPECT_TRUE(Exists(dir.File("a/b/g/00-no-animation-entrance.webp")));
    EXPECT_TRUE(Exists(dir.File("a/b/g/16-pop-up-right-2-exit.webp")));
}

// Any text stays inside the page's data: no "</script>" or quote of it ends
// the element, and each card's command gives the text back to the shell.
TEST(Cli, GalleryPageHoldsAnyTextAsData) {
    TempDir dir;
    // Holds a character that matters to each layer it passes through: < for HTML, the double quote
    // and backslash for the JSON string, and the single quote for the shell command.
    const std::string text = "a</script><b>\"q\" 'x' \\ y";
    RunResult r = RunTool({"gallery", "-o", dir.File("g"), "--width", "48", "--height", "24",
                           "--fps", "2", "--duration", "0.5", "--size", "8", "--text", text});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<uint8_t> html = ReadFile(dir.File("g/index.html"));
    const std::string page(html.begin(), html.end());
    size_t scriptEnds = 0;
    // Counts closing tags in the whole page. If the text reached it unescaped, its own tag would
    // raise the count to four.
    for (size_t at = page.find("</script>"); at != std::string::npos;
         at = page.find("</script>", at + 1)) {
        ++scriptEnds;
    }
    EXPECT_EQ(scriptEnds, 3u) << "families.js, the data and the page's script";
    // The shell word of --text, inside a JSON string: ' becomes '\'' and \ is doubled.
    EXPECT_NE(page.find("--text 'a\\u003c/script>\\u003cb>\\\"q\\\" '\\\\''x'\\\\'' "
                        "\\\\\\\\ y'"),
              std::string::npos)
        << page.substr(page.find("--text"), 80);
}

TEST(Cli, InterruptedGalleryLeavesNothing) {
    TempDir dir;
    // The run has to be still at work when it is interrupted; one that finished first would exit
    // with 0. That is why it goes without the tiny size and short duration the other gallery tests
    // pass.
    RunResult r = RunTool({"gallery", "-o", dir.File("g"), "--jobs", "2"}, 700);
    // 130 is the shell convention for a program stopped by SIGINT: 128 plus signal number 2.
    EXPECT_EQ(r.exitCode, 130) << r.err;
    EXPECT_NE(r.err.find("interrupted"), std::string::npos) << r.err;
    // Neither a partial gallery nor a temporary directory may remain.
    EXPECT_EQ(dir.List(), std::vector<std::string>{});
}

TEST(Cli, ListShowsTheCatalogueWithFlags) {
    RunResult r = RunTool({"list"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    std::vector<std::string> rows;
    while (std::getline(lines, line)) {
        rows.push_back(line);
    }
    // Must be fatal, because fixed row numbers are read below. The header takes row 0, so
    // catalogue entry i is in row i + 1: entry 35 is rows[36].
    ASSERT_EQ(rows.size(), 55u); // header, 53 entries, summary
    // The index is right-aligned to two characters and followed by two spaces, so a name starts at
    // column 4.
    EXPECT_EQ(rows[1].substr(0, 16), " 0  No Animation");
    // The last nine characters are the five flags: five digits and the four spaces between them.
    EXPECT_EQ(rows[1].substr(rows[1].size() - 9), "0 1 1 1 0");
    EXPECT_EQ(rows[36].substr(0, 16), "35  Scatter Fade");
    EXPECT_EQ(rows[36].substr(rows[36].size() - 9), "1 1 0 1 1");
    EXPECT_EQ(rows[53].substr(0, 8), "52  Core");
    EXPECT_EQ(rows[54].substr(0, 11), "53 effects ");

    RunResult names = RunTool({"list", "--names"});
    ASSERT_EQ(names.exitCode, 0);
    // With --names there is neither header nor summary, and every name ends in a newline, the last
    // one included. Hence 53 newlines for 53 names.
    EXPECT_EQ(std::count(names.out.begin(), names.out.end(), '\n'), 53);
    EXPECT_EQ(names.out.substr(0, 25), "No Animation\nStream Fade\n");
}

TEST(Cli, FontsAreSortedAndUnique) {
    RunResult r = RunTool({"fonts"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream lines(r.out);
    std::vector<std::string> families;
    for (std::string f; std::getline(lines, f);) {
        families.push_back(f);
    }
    // The order is that of std::string comparison, by byte, so capitals come before small letters.
    EXPECT_TRUE(std::is_sorted(families.begin(), families.end()));
    // Sorting allows equal neighbours, so uniqueness needs its own check. Comparing neighbours is
    // enough because in a sorted list duplicates stand side by side.
    EXPECT_EQ(std::adjacent_find(families.begin(), families.end()), families.end());
    EXPECT_NE(std::find(families.begin(), families.end(), "DejaVu Sans"), families.end());
}

// Requested help goes to stdout with exit code 0, whereas running the tool without a command
// prints its usage on stderr and is a usage error.
TEST(Cli, EveryCommandHasHelp) {
    for (const char* command : {"list", "fonts", "render", "sheet", "gallery"}) {
        RunResult r = RunTool({command, "--help"});
        EXPECT_EQ(r.exitCode, 0) << command;
        // rfind with position 0 can match only at the very start, so this tests for a prefix.
        EXPECT_EQ(r.out.rfind(std::string("usage: textfx ") + command, 0), 0u) << r.out;
    }
    RunResult r = RunTool({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("exit codes:"), std::string::npos);
}

TEST(Cli, OutputsAppearComplete) {
    TempDir dir;
    RunResult png = RunTool({"render", "Wave", "-o", dir.File("w.png"), "--t", "0.25"});
    ASSERT_EQ(png.exitCode, 0) << png.err;
    EXPECT_NE(png.out.find("wrote "), std::string::npos);
    tool::RgbaImage still = ReadPng(dir.File("w.png"));
    // The still was rendered without a size, so the default frame of 640 by 360 is checked here.
    EXPECT_EQ(still.width, 640);
    EXPECT_EQ(still.height, 360);
    RunResult sheet = RunTool({"sheet", "Wave", "-o", dir.File("s.png"), "--frames-count", "4"});
    ASSERT_EQ(sheet.exitCode, 0) << sheet.err;
    // Four columns of 320 pixels make 1280. The sheet must be strictly wider, so it holds more
    // across than the bare frames.
    EXPECT_GT(ReadPng(dir.File("s.png")).width, 4 * 320);
    // Just the two requested files remain, with no temporary file beside them.
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"s.png", "w.png"}));
}

// The names expected for a misspelling, in order with the nearest first. An empty list means
// nothing was close enough to suggest.
struct SuggestCase {
    std::string wanted;
    std::vector<std::string> nearest;
};

TEST(Cli, SuggestsNearestNames) {
    // A fixed list, so these cases do not change with the catalogue. It includes near misses:
    // "stream" must give "Stream" but neither "Stream Fade", five insertions away, nor "Strut".
    const std::vector<std::string> names = {"Stream Fade",    "Stream",      "Strut",
                                            "Sphere",         "Sphere Wave", "Pop-Up Right",
                                            "Pop-Up Right 2", "Core"};
    const SuggestCase cases[] = {
        {"stream", {"Stream"}},
        {"Sphear", {"Sphere"}},
        {"Streem Fade", {"Stream Fade"}},
        {"POP-UP RIGHT 2", {"Pop-Up Right 2", "Pop-Up Right"}},
        {"Shpere", {"Sphere"}},
        {"Cor", {"Core"}},
        {"Kaleidoscope", {}},
    };
    for (const SuggestCase& c : cases) {
        // Case does not count: "POP-UP RIGHT 2" matches "Pop-Up Right 2" at distance 0, and
        // "Pop-Up Right" follows because it is two deletions away. The vector comparison checks
        // the order as well as the names.
        EXPECT_EQ(tool::NearestNames(c.wanted, names), c.nearest) << c.wanted;
    }
    // Three edits: k becomes s, e becomes i, and a g is added at the end.
    EXPECT_EQ(tool::EditDistance("Kitten", "sitting"), 3u);
    // From an empty string the distance is the length of the other one, here three insertions.
    EXPECT_EQ(tool::EditDistance("", "abc"), 3u);
    EXPECT_EQ(tool::EditDistance("ABC", "abc"), 0u);
}

} // namespace
