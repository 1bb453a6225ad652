// A command's options as one table: each row names the option, its value,
// its help and what it sets. CLI11 reads the command line from the table and
// the help text is printed from the same rows, so the two cannot drift.
// Values are applied in command-line order, so a later option overrides an
// earlier one (--fade then --no-fade means no fade). Every failure is a
// ToolError with kExitUsage that names the option.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace CLI {
class App;
class Option;
} // namespace CLI

namespace tool {

struct OptionRow {
    std::string names;     // as the user types them: "-o,--output", "--fps", "EFFECT"
    std::string valueName; // shown after the names in the help ("N", "FILE"); empty for flags
    std::string help;      // '\n' starts a continuation line
    std::string group;     // help heading ("text"); empty: the command's own options
    bool positional = false;
    bool takesValue = false;
    bool hidden = false; // not listed in the help
    // Called with the value ("" for flags), once per occurrence.
    std::function<void(const std::string& value)> set;
    CLI::Option* option = nullptr;
};

class COptionTable {
public:
    // usage: the first help line without "usage: "; about: the paragraph
    // under it (may be empty).
    COptionTable(std::string command, std::string usage, std::string about);
    ~COptionTable();
    COptionTable(const COptionTable&) = delete;
    COptionTable& operator=(const COptionTable&) = delete;

    // The option takes one value; set receives it.
    void Value(const std::string& names, const std::string& valueName, const std::string& help,
               std::function<void(const std::string& value)> set, const std::string& group = "");
    void Flag(const std::string& names, const std::string& help, std::function<void()> set,
              const std::string& group = "");
    // Typed rows: the value is checked and stored in *out.
    void Text(const std::string& names, const std::string& valueName, const std::string& help,
              std::string* out, const std::string& group = "");
    void Number(const std::string& names, const std::string& valueName, const std::string& help,
                double lo, double hi, double* out, const std::string& group = "");
    void Integer(const std::string& names, const std::string& valueName, const std::string& help,
                 int lo, int hi, int* out, const std::string& group = "");
    // A flag the command does not take although others do: giving it is a
    // usage error with message. Not listed in the help.
    void Refuse(const std::string& names, const std::string& message);
    // The one optional positional argument; *given says whether it came.
    void Positional(const std::string& name, std::string* out, bool* given);

    // Reads args (after the command's name) and applies every value in
    // order. Returns false after printing the help for -h or --help.
    bool Parse(const std::vector<std::string>& args);
    std::string Help() const;

    const std::string& Command() const { return command; }

private:
    void Add(OptionRow row);

    std::string command;
    std::string usage;
    std::string about;
    std::unique_ptr<CLI::App> app;
    std::vector<OptionRow> rows;
    CLI::Option* helpFlag = nullptr;
};

// A decimal number within [lo, hi]; option names the option in the message.
double ParseNumber(const std::string& option, const std::string& text, double lo, double hi);
// An integer within [lo, hi].
int ParseInt(const std::string& option, const std::string& text, int lo, int hi);
// "RRGGBB" or "#RRGGBB" as 0xRRGGBB.
uint32_t ParseColour(const std::string& option, const std::string& text);
bool TryParseColour(const std::string& text, uint32_t* colour);
// Whether text is a whole decimal number (in or out of any range).
bool IsNumber(const std::string& text);
// Whether path ends in extension (".png"), in any case.
bool HasExtension(const std::string& path, const std::string& extension);
// "\n" and "\r" as line breaks, "\t" as a tab, "\\" as a backslash; any
// other backslash stays as it is.
std::string Unescape(const std::string& text);

[[noreturn]] void UsageError(const std::string& message);

// The help text of rows: usage line, about paragraph, then each row with its
// names, value and help, under a heading where the group changes.
std::string FormatHelp(const std::string& usage, const std::string& about,
                       const std::vector<OptionRow>& rows);

} // namespace tool
