// Loads the effects module the way the engine does: dlopen, call its entry
// function with an owner that holds a symbol table, then reach the catalogue
// and the constructor only through the symbols the module registered.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plugin/Exports.h"

namespace tool {

struct CatalogItem {
    int index = 0;
    std::string name;
    std::array<uint8_t, 5> flags{};
};

// What an animator tells its host before it has a layout.
struct EffectSample {
    std::string text; // the effect's sample text, empty for "No Animation"
    float size = 0;   // preview[2]
};

// Deletes an animator through its virtual destructor, as the engine must.
struct AnimatorDeleter {
    void operator()(CAnimator* a) const { delete a; }
};
using AnimatorPtr = std::unique_ptr<CAnimator, AnimatorDeleter>;

class CModuleHost {
public:
    // Throws ToolError(kExitModule) when the library, its entry function or
    // one of the two services is missing, or the entry function fails.
    explicit CModuleHost(const std::string& modulePath);
    ~CModuleHost();
    CModuleHost(const CModuleHost&) = delete;
    CModuleHost& operator=(const CModuleHost&) = delete;

    // The module beside this executable: <dir of /proc/self/exe>/textfx.so.
    static std::string DefaultPath();

    const std::string& Path() const { return path; }
    // Walked once, up to the all-zero terminator.
    const std::vector<CatalogItem>& Catalog() const { return catalog; }
    // Catalogue entry whose name equals name exactly, or null.
    const CatalogItem* Find(const std::string& name) const;

    // Constructor_ through the symbol table; null when the module gives none.
    AnimatorPtr Construct(const std::string& name, AnimTarget* target, TextLayout* layout,
                          uint32_t directionFlag, uint32_t fadeFlag,
                          uint32_t nameDecidesFade) const;
    // Sample text and preview size, read from an animator built without a layout.
    EffectSample Sample(const std::string& name) const;

private:
    std::string path;
    void* handle = nullptr;
    std::unique_ptr<CModuleOwner> owner;
    PluginEnv env;
    AnimListProc animList = nullptr;
    ConstructorProc constructor = nullptr;
    std::vector<CatalogItem> catalog;
};

} // namespace tool
