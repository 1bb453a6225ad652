// The help text, printed from a command's option table.
#include <string>
#include <vector>

#include "OptionTable.h"

namespace tool {

namespace {

// Column where the help of a row starts.
constexpr size_t kHelpColumn = 23;

std::string Label(const OptionRow& row) {
    std::string names;
    for (char c : row.names) {
        names += c == ',' ? std::string(", ") : std::string(1, c);
    }
    return "  " + names + (row.valueName.empty() ? "" : " " + row.valueName);
}

} // namespace

std::string FormatHelp(const std::string& usage, const std::string& about,
                       const std::vector<OptionRow>& rows) {
    std::string h = "usage: " + usage + "\n";
    if (!about.empty()) {
        h += "\n" + about;
        if (about.back() != '\n') {
            h += "\n";
        }
    }
    std::string group = "\1"; // no row has it, so the first row opens a block
    for (const OptionRow& row : rows) {
        if (row.positional || row.hidden) {
            continue;
        }
        if (row.group != group) {
            group = row.group;
            h += "\n";
            if (!group.empty()) {
                h += group + ":\n";
            }
        }
        std::string line = Label(row);
        if (!row.help.empty()) {
            line += line.size() + 2 <= kHelpColumn ? std::string(kHelpColumn - line.size(), ' ')
                                                   : std::string(2, ' ');
            for (char c : row.help) {
                line += c;
                if (c == '\n') {
                    line += std::string(kHelpColumn, ' ');
                }
            }
        }
        h += line + "\n";
    }
    return h;
}

} // namespace tool
