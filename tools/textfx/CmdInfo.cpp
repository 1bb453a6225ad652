// textfx list, textfx fonts.
#include <cstdio>

#include "Args.h"
#include "Commands.h"
#include "Common.h"

namespace tool {

namespace {

const char* const kListHelp =
    "usage: textfx list [--names] [--module PATH]\n"
    "\n"
    "The module's effect catalogue, in factory order, read through its AnimList_\n"
    "service up to the all-zero terminator: index, name and the entry's five flag\n"
    "bytes (flags[0] .. flags[4]), which the module supplies for its host.\n"
    "\n"
    "  --names          only the names, one a line (for scripts)\n"
    "  --module PATH    the effects module (default: textfx.so beside this program)\n";

const char* const kFontsHelp =
    "usage: textfx fonts\n"
    "\n"
    "The installed font families as fontconfig lists them, sorted, each once.\n"
    "Any of them can be given to --font.\n";

} // namespace

int RunList(const std::vector<std::string>& argv) {
    CArgReader args(argv, "list");
    std::string modulePath;
    bool namesOnly = false;
    while (!args.Done()) {
        if (args.Flag("--help") || args.Flag("-h")) {
            fputs(kListHelp, stdout);
            return 0;
        }
        if (args.Flag("--names")) {
            namesOnly = true;
        } else if (!args.Value("--module", &modulePath)) {
            args.Reject();
        }
    }
    std::unique_ptr<CModuleHost> module = LoadModule(modulePath);
    const auto& catalog = module->Catalog();
    if (namesOnly) {
        for (const CatalogItem& item : catalog) {
            printf("%s\n", item.name.c_str());
        }
        return 0;
    }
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
    CArgReader args(argv, "fonts");
    while (!args.Done()) {
        if (args.Flag("--help") || args.Flag("-h")) {
            fputs(kFontsHelp, stdout);
            return 0;
        }
        args.Reject();
    }
    for (const std::string& family : ListFamilies()) {
        printf("%s\n", family.c_str());
    }
    return 0;
}

} // namespace tool
