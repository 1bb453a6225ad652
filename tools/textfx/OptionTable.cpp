/*
 * Turns a command's arguments into calls on the setters held by its rows. Registration builds an
 * OptionRow and hands it to Add, which gives CLI11 a matching option that accepts anything. Parse
 * runs CLI11 over the whole line, reports what was refused or left over, and only then walks the
 * parse order calling each row's set. A syntax error therefore leaves the outputs untouched, while
 * a bad value surfaces during that walk, after earlier values were stored. Rows must be added
 * before Parse, and the free functions convert single values and fail through UsageError.
 */
#include "OptionTable.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include <strings.h>

#include "ToolError.h"

namespace tool {

namespace {

// %g drops trailing zeros, so a bound of 240.0 prints as 240; it keeps six significant digits, so
// 1234567 would print as 1.23457e+06.
std::string FormatBound(double v) {
    char buf[32];
    snprintf(buf, sizeof(buf), "%g", v);
    return buf;
}

// The name messages give an option: its first long name, else its first name.
std::string MessageName(const std::string& names) {
    // For "-o,--output" the loop keeps -o as the fallback and then returns --output; "EFFECT" has
    // no long name and comes back unchanged.
    std::string first;
    size_t start = 0;
    while (start <= names.size()) {
        size_t comma = names.find(',', start);
        std::string name =
            names.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (name.compare(0, 2, "--") == 0) {
            return name;
        }
        if (first.empty()) {
            first = name;
        }
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return first;
}

// A lone "-" is too short to count, so it is reported as an argument and not as an option.
bool LooksLikeOption(const std::string& a) { return a.size() > 1 && a[0] == '-'; }

} // namespace

// Never returns, so code after a failed check runs only with a good value.
void UsageError(const std::string& message) { throw ToolError(kExitUsage, message); }

COptionTable::COptionTable(std::string commandIn, std::string usageIn, std::string aboutIn)
    : command(std::move(commandIn)), usage(std::move(usageIn)), about(std::move(aboutIn)),
      app(std::make_unique<CLI::App>()) {
    // Unknown arguments are collected and reported in this tool's own words.
    app->allow_extras();
    // -h and --help print the help; they are not listed among the options.
    app->set_help_flag();
    // The built-in help flag has to go first, or these names would clash with it. Parse looks at
    // this flag's count and prints the table's own help.
    helpFlag = app->add_flag("-h,--help");
}

// Defined here because the header only forward-declares CLI::App, and unique_ptr needs the
// complete type to delete it.
COptionTable::~COptionTable() = default;

void COptionTable::Add(OptionRow row) {
    // CLI11 calls this while parsing; returning true accepts every value, which leaves the
    // checking to the row's set.
    CLI::callback_t none = [](const CLI::results_t&) { return true; };
    if (row.takesValue) {
        row.option = app->add_option(row.names, none, row.help);
        row.option->expected(1);
    } else {
        // (add_flag with a second string would bind that string as its result.)
        row.option = app->add_flag(row.names)->disable_flag_override();
    }
    // Every occurrence is kept; Parse applies them in order.
    row.option->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    // The CLI::Option is owned by app, so row.option stays valid when rows grows and moves its
    // elements.
    rows.push_back(std::move(row));
}

// The typed rows end here too: Text, Number and Integer pass a set that converts the value and
// stores it.
void COptionTable::Value(const std::string& names, const std::string& valueName,
                         const std::string& help, std::function<void(const std::string&)> set,
                         const std::string& group) {
    OptionRow row;
    row.names = names;
    row.valueName = valueName;
    row.help = help;
    row.group = group;
    row.set = std::move(set);
    row.takesValue = true;
    Add(std::move(row));
}

void COptionTable::Flag(const std::string& names, const std::string& help,
                        std::function<void()> set, const std::string& group) {
    OptionRow row;
    row.names = names;
    row.help = help;
    row.group = group;
    // The wrapper drops the string, so flags and valued options share one signature and Parse can
    // call them alike.
    row.set = [set](const std::string&) { set(); };
    Add(std::move(row));
}

// out is kept as a bare pointer and written during Parse, so the variable must still exist then;
// the same goes for Number, Integer and Positional.
void COptionTable::Text(const std::string& names, const std::string& valueName,
                        const std::string& help, std::string* out, const std::string& group) {
    Value(
        names, valueName, help, [out](const std::string& v) { *out = v; }, group);
}

void COptionTable::Number(const std::string& names, const std::string& valueName,
                          const std::string& help, double lo, double hi, double* out,
                          const std::string& group) {
    // Worked out once and captured by value, so "-o,--output" is reported as --output whichever
    // form the user typed.
    const std::string name = MessageName(names);
    Value(
        names, valueName, help,
        [name, lo, hi, out](const std::string& v) { *out = ParseNumber(name, v, lo, hi); }, group);
}

void COptionTable::Integer(const std::string& names, const std::string& valueName,
                           const std::string& help, int lo, int hi, int* out,
                           const std::string& group) {
    const std::string name = MessageName(names);
    Value(
        names, valueName, help,
        [name, lo, hi, out](const std::string& v) { *out = ParseInt(name, v, lo, hi); }, group);
}

void COptionTable::Refuse(const std::string& names, const std::string& message) {
    OptionRow row;
    row.names = names;
    row.hidden = true;
    // Throws from the last walk in Parse, so syntax errors anywhere on the line are reported
    // first, and options before this one have already been set.
    row.set = [message](const std::string&) { UsageError(message); };
    Add(std::move(row));
}

// given is only ever set to true here, so the caller must start it at false; it tells an empty
// argument from an absent one.
void COptionTable::Positional(const std::string& name, std::string* out, bool* given) {
    OptionRow row;
    row.names = name;
    row.positional = true;
    row.set = [out, given](const std::string& v) {
        *out = v;
        *given = true;
    };
    row.takesValue = true;
    Add(std::move(row));
}

bool COptionTable::Parse(const std::vector<std::string>& args) {
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app->parse(reversed);
    } catch (const CLI::ArgumentMismatch&) {
        // A flag given a value ("--fade=1")?
        for (const std::string& a : args) {
            // Without '=' the find gives npos and name equals a, so the size comparison below is
            // what shows that a value was attached: "--fade=1" gives "--fade", 6 characters
            // against 8.
            const std::string name = a.substr(0, a.find('='));
            for (const OptionRow& row : rows) {
                if (name.size() < a.size() && !row.takesValue && row.option->check_name(name)) {
                    UsageError("option " + name + " takes no value");
                }
            }
        }
        // Values are taken whatever they look like, so only the last
        // argument can lack its value.
        std::string spelled = args.empty() ? std::string() : args.back();
        spelled = spelled.substr(0, spelled.find('='));
        UsageError("option " + spelled + " needs a value");
    } catch (const CLI::ParseError& e) {
        // ArgumentMismatch derives from ParseError, so its handler has to stand before this one.
        UsageError(std::string(e.what()) + " (see 'textfx " + command + " --help')");
    }
    // Checked before the leftovers and before any set runs, so --help beside an unknown option
    // still prints the help and changes nothing.
    if (helpFlag->count() != 0) {
        fputs(Help().c_str(), stdout);
        return false;
    }
    // The first argument that no row took is the error; after "--" every
    // argument is a positional one.
    const auto optionsEnd = std::find(args.begin(), args.end(), "--");
    for (const std::string& a : app->remaining()) {
        if (a == "--") {
            continue;
        }
        // The search stops at "--", so in "-- -x" the -x is called an unexpected argument; without
        // a "--" the whole list is searched.
        const bool isOption =
            LooksLikeOption(a) && std::find(args.begin(), optionsEnd, a) != optionsEnd;
        UsageError((isOption ? "unknown option '" : "unexpected argument '") + a +
                   "' (see 'textfx " + command + " --help')");
    }
    // parse_order holds one entry per value taken, in command-line order.
    std::map<const CLI::Option*, size_t> taken;
    for (const CLI::Option* option : app->parse_order()) {
        auto row = std::find_if(rows.begin(), rows.end(),
                                [option](const OptionRow& r) { return r.option == option; });
        // k counts the values of this option already used. For "--fps 24 --fps 30" it is 0 and
        // then 1, so set receives 24 and then 30, and the later one stands.
        const size_t k = taken[option]++;
        if (row == rows.end() || k >= option->results().size()) {
            continue;
        }
        // CLI11 records a result of its own for a flag; the row gets an empty string instead.
        row->set(row->takesValue ? option->results()[k] : std::string());
    }
    return true;
}

std::string COptionTable::Help() const { return FormatHelp(usage, about, rows); }

double ParseNumber(const std::string& option, const std::string& text, double lo, double hi) {
    const char* s = text.c_str();
    char* end = nullptr;
    // strtod sets errno on overflow but never clears it, so an old ERANGE would reject a good
    // number.
    errno = 0;
    double v = std::strtod(s, &end);
    // "abc" leaves end at s, "12px" leaves it at the p, and 1e999 sets ERANGE. strtod also reads
    // "inf" and "nan"; a NaN must be stopped here, since both range comparisons below are false
    // for it.
    if (text.empty() || end == s || *end != '\0' || errno == ERANGE || !std::isfinite(v)) {
        UsageError(option + ": '" + text + "' is not a number");
    }
    if (v < lo || v > hi) {
        UsageError(option + ": " + text + " is out of range (" + FormatBound(lo) + " to " +
                   FormatBound(hi) + ")");
    }
    return v;
}

int ParseInt(const std::string& option, const std::string& text, int lo, int hi) {
    const char* s = text.c_str();
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(s, &end, 10);
    if (text.empty() || end == s || *end != '\0') {
        UsageError(option + ": '" + text + "' is not a whole number");
    }
    // ERANGE is tested here and not with the syntax, so a number too big for long is reported as
    // out of range. As lo and hi are ints, the cast below loses nothing.
    if (errno == ERANGE || v < lo || v > hi) {
        UsageError(option + ": " + text + " is out of range (" + std::to_string(lo) + " to " +
                   std::to_string(hi) + ")");
    }
    return static_cast<int>(v);
}

// Writes *colour only on success, so the caller's old value survives a failure.
bool TryParseColour(const std::string& text, uint32_t* colour) {
    std::string hex = !text.empty() && text[0] == '#' ? text.substr(1) : text;
    if (hex.size() != 6) {
        return false;
    }
    uint32_t v = 0;
    for (char c : hex) {
        int d = (c >= '0' && c <= '9')   ? c - '0'
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                         : -1;
        if (d < 0) {
            return false;
        }
        // Each digit moves the earlier ones up four bits: "ffcc00" grows through 0xf, 0xff, 0xffc,
        // 0xffcc and 0xffcc0 to 0xffcc00.
        v = v << 4 | static_cast<uint32_t>(d);
    }
    *colour = v;
    return true;
}

uint32_t ParseColour(const std::string& option, const std::string& text) {
    uint32_t v = 0;
    if (!TryParseColour(text, &v)) {
        UsageError(option + ": '" + text + "' is not a colour (RRGGBB, e.g. ffcc00)");
    }
    return v;
}

bool HasExtension(const std::string& path, const std::string& extension) {
    // The size test comes first because the subtraction would wrap for a path shorter than the
    // extension.
    return path.size() >= extension.size() &&
           strcasecmp(path.c_str() + path.size() - extension.size(), extension.c_str()) == 0;
}

// Counts whatever strtod reads to the end, so "-3", "1e9" and "inf" all pass.
bool IsNumber(const std::string& text) {
    const char* s = text.c_str();
    char* end = nullptr;
    std::strtod(s, &end);
    return !text.empty() && end != s && *end == '\0';
}

std::string Unescape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A backslash at the very end has nothing to escape and is kept.
        if (c != '\\' || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        char n = text[i + 1];
        switch (n) {
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            out += c;
            // Goes round without the extra step below, so the character after the backslash is
            // copied on the next pass.
            continue;
        }
        // Steps over the escaped character, so two backslashes and an n give one backslash and an
        // n, not a line break.
        ++i;
    }
    return out;
}

} // namespace tool
