// textfx list, textfx fonts.
#include <cstdio>

#include "Commands.h"
#include "Common.h"

namespace tool {

namespace {

// Two commands that only print to standard output: one loads the effect module and prints its
// catalogue, as a table or as bare names, and the other prints the font families and needs no
// module. Both build an option table first and return 0 without printing a listing when Parse
// gives false.
const char* const kListAbout =
    "The module's effect catalogue, in factory order, read through its AnimList_\n"
    "service up to the all-zero terminator: index, name and the entry's five flag\n"
    "bytes (flags[0] .. flags[4]), which the module supplies for its host.\n";

const char* const kFontsAbout =
    "The installed font families as fontconfig lists them, sorted, each once.\n"
    "Any of them can be given to --font.\n";

} // namespace

int RunList(const std::vector<std::string>& argv) {
    std::string modulePath;
    bool namesOnly = false;
    COptionTable table("list", "textfx list [--names] [--module PATH]", kListAbout);
    table.Flag("--names", "only the names, one a line (for scripts)", [&] { namesOnly = true; });
    AddModuleOption(table, &modulePath);
    if (!table.Parse(argv)) {
        return 0;
    }
    std::unique_ptr<CModuleHost> module = LoadModule(modulePath);
    const auto& catalog = module->Catalog();
    // Bare names return before the heading and the total are printed, so a script reads one effect
    // per line and nothing else.
    if (namesOnly) {
        for (const CatalogItem& item : catalog) {
            printf("%s\n", item.name.c_str());
        }
        return 0;
    }
    // Starts at 4, the length of the heading "name", so the columns line up even if every effect
    // name is shorter. A longest name of 17 characters widens the heading and all rows to 17.
    size_t width = 4;
    for (const CatalogItem& item : catalog) {
        width = std::max(width, item.name.size());
    }
    printf(" #  %-*s  flags\n", static_cast<int>(width), "name");
    for (const CatalogItem& item : catalog) {
        printf("%2d  %-*s  %s\n", item.index, static_cast<int>(width), item.name.c_str(),
               FlagsText(item).c_str());
    }
    printf("%zu effects in %s\n", catalog.size(), module->Path().c_str());
    return 0;
}

int RunFonts(const std::vector<std::string>& argv) {
    COptionTable table("fonts", "textfx fonts", kFontsAbout);
    if (!table.Parse(argv)) {
        return 0;
    }
    for (const std::string& family : ListFamilies()) {
        printf("%s\n", family.c_str());
    }
    return 0;
}

} // namespace tool
