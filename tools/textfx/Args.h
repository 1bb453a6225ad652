// Command-line reading shared by the commands: options as "--name value" or
// "--name=value", range-checked numbers, colours and text escapes. Every
// failure is a ToolError with kExitUsage, naming the option.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tool {

class CArgReader {
public:
    CArgReader(std::vector<std::string> args, std::string command);

    bool Done() const { return pos >= args.size(); }
    const std::string& Current() const { return args[pos]; }

    // Consumes the current argument when it is exactly name.
    bool Flag(const char* name);
    // Consumes "--name value" or "--name=value"; a missing value is an error.
    bool Value(const char* name, std::string* out);
    // Consumes the current argument when it is not an option ("-" alone is
    // not an option); "--" ends the options.
    bool Positional(std::string* out);
    // Error for the current argument: unknown option or unexpected argument.
    [[noreturn]] void Reject() const;

private:
    std::vector<std::string> args;
    std::string command;
    size_t pos = 0;
    bool optionsEnded = false;
};

// A decimal number within [lo, hi]; option names the option in the message.
double ParseNumber(const std::string& option, const std::string& text, double lo, double hi);
// An integer within [lo, hi].
int ParseInt(const std::string& option, const std::string& text, int lo, int hi);
// "RRGGBB" or "#RRGGBB" as 0xRRGGBB.
uint32_t ParseColour(const std::string& option, const std::string& text);
// "\n" and "\r" as line breaks, "\\" as a backslash; any other backslash
// stays as it is.
std::string Unescape(const std::string& text);

[[noreturn]] void UsageError(const std::string& message);

} // namespace tool
