/*
 * Opens the effects module, looks up an effect by its exact name or throws with the nearest names,
 * and formats catalogue names and flags as text.
 */
#include "ModuleLoading.h"

#include <cctype>
#include <vector>

#include "Suggest.h"
#include "ToolError.h"

namespace tool {

std::unique_ptr<CModuleHost> LoadModule(const std::string& path) {
    return std::make_unique<CModuleHost>(path.empty() ? CModuleHost::DefaultPath() : path);
}

// The result refers into the module's own catalogue, so it must not outlive the module.
const CatalogItem& RequireEffect(const CModuleHost& module, const std::string& name) {
    if (const CatalogItem* item = module.Find(name)) {
        return *item;
    }
    std::vector<std::string> names;
    for (const CatalogItem& item : module.Catalog()) {
        names.push_back(item.name);
    }
    std::string msg = "unknown effect '" + name + "'";
    std::vector<std::string> near = NearestNames(name, names);
    if (!near.empty()) {
        msg += "; did you mean";
        for (size_t i = 0; i < near.size(); ++i) {
            // The test for the first name comes before the one for the last, so a single name
            // reads 'A'? while three read 'A', 'B' or 'C'?
            msg += (i == 0 ? " '" : i + 1 == near.size() ? "' or '" : "', '") + near[i];
        }
        msg += "'?";
    } else {
        msg += "; 'textfx list' shows the catalogue";
    }
    throw ToolError(kExitInput, msg);
}

// A run of spaces and hyphens becomes one hyphen, with none at either end, and other punctuation
// is dropped: "Fade - In!" gives "fade-in".
std::string Slug(const std::string& name) {
    std::string s;
    for (char c : name) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else if (c == '-' || c == ' ') {
            if (!s.empty() && s.back() != '-') {
                s += '-';
            }
        }
    }
    while (!s.empty() && s.back() == '-') {
        s.pop_back();
    }
    return s;
}

std::string FlagsText(const CatalogItem& item) {
    std::string s;
    for (size_t i = 0; i < item.flags.size(); ++i) {
        // to_string widens the byte to int, so flags print as decimal numbers, such as "1 0 2 0
        // 0".
        s += (i ? " " : "") + std::to_string(item.flags[i]);
    }
    return s;
}

} // namespace tool
