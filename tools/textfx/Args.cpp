/*
 * Walks a command's arguments with a single cursor and turns their text into checked values. The
 * caller tries Flag, Value and Positional against the argument at the cursor; a match moves past
 * what it used, and Reject reports an argument none of them took. The Parse functions then convert
 * the text, and bad input leaves through UsageError as a ToolError carrying kExitUsage.
 */
#include "Args.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "ToolError.h"

namespace tool {

namespace {

std::string FormatBound(double v) {
    char buf[32];
    snprintf(buf, sizeof(buf), "%g", v);
    return buf;
}

} // namespace

void UsageError(const std::string& message) { throw ToolError(kExitUsage, message); }

CArgReader::CArgReader(std::vector<std::string> argsIn, std::string commandIn)
    : args(std::move(argsIn)), command(std::move(commandIn)) {}

bool CArgReader::Flag(const char* name) {
    if (Done() || optionsEnded || args[pos] != name) {
        return false;
    }
    ++pos;
    return true;
}

bool CArgReader::Value(const char* name, std::string* out) {
    if (Done() || optionsEnded) {
        return false;
    }
    // A shorter argument can't equal the n-character name, so past this comparison a has at least
    // n characters.
    const std::string& a = args[pos];
    size_t n = std::char_traits<char>::length(name);
    if (a.compare(0, n, name) != 0) {
        return false;
    }
    // The next argument is taken whatever it looks like, so a negative number can be a value.
    if (a.size() == n) {
        if (pos + 1 >= args.size()) {
            UsageError(std::string("option ") + name + " needs a value");
        }
        *out = args[pos + 1];
        pos += 2;
        return true;
    }
    // Without this, a longer option that merely starts with name would match. For "--size=fit", n
    // is 6 and the value starts at 7; "--size=" gives an empty value.
    if (a[n] != '=') {
        return false;
    }
    *out = a.substr(n + 1);
    ++pos;
    return true;
}

bool CArgReader::Positional(std::string* out) {
    if (Done()) {
        return false;
    }
    // Only the first "--" is swallowed; a later one is an ordinary positional.
    if (!optionsEnded && args[pos] == "--") {
        optionsEnded = true;
        ++pos;
        if (Done()) {
            return false;
        }
    }
    const std::string& a = args[pos];
    // A lone "-" passes as a positional because of the size test.
    if (!optionsEnded && a.size() > 1 && a[0] == '-') {
        return false;
    }
    *out = a;
    ++pos;
    return true;
}

// Needs an argument left at pos.
void CArgReader::Reject() const {
    const std::string& a = args[pos];
    if (!optionsEnded && a.size() > 1 && a[0] == '-') {
        UsageError("unknown option '" + a + "' (see 'textfx " + command + " --help')");
    }
    UsageError("unexpected argument '" + a + "' (see 'textfx " + command + " --help')");
}

double ParseNumber(const std::string& option, const std::string& text, double lo, double hi) {
    const char* s = text.c_str();
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(s, &end);
    // The finite test matters because NaN would slip through both range comparisons below.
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
    // strtol clamps on overflow, so ERANGE catches a clamped result that might equal a bound.
    if (errno == ERANGE || v < lo || v > hi) {
        UsageError(option + ": " + text + " is out of range (" + std::to_string(lo) + " to " +
                   std::to_string(hi) + ")");
    }
    return static_cast<int>(v);
}

uint32_t ParseColour(const std::string& option, const std::string& text) {
    std::string hex = !text.empty() && text[0] == '#' ? text.substr(1) : text;
    bool ok = hex.size() == 6;
    uint32_t v = 0;
    for (char c : hex) {
        int d = (c >= '0' && c <= '9')   ? c - '0'
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                         : -1;
        if (d < 0) {
            ok = false;
            break;
        }
        // Each digit shifts in four bits: "ffcc00" becomes 0xFFCC00, red highest.
        v = v << 4 | static_cast<uint32_t>(d);
    }
    if (!ok) {
        UsageError(option + ": '" + text + "' is not a colour (RRGGBB, e.g. ffcc00)");
    }
    return v;
}

std::string Unescape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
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
        case '\\':
            out += '\\';
            break;
        default:
            out += c;
            // Continues the for loop, skipping ++i: an unknown escape keeps its backslash and its
            // next character is read normally.
            continue;
        }
        ++i;
    }
    return out;
}

} // namespace tool
