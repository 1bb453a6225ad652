#include "plugin/Exports.h"

#include "plugin/Factory.h"

namespace {

// Returned when the engine hands over no environment or no owner: there is
// no symbol table to register in.
constexpr int32_t kStatusNoOwner = -1;

char* SymbolValue(AnimListProc proc) { return reinterpret_cast<char*>(proc); }
char* SymbolValue(ConstructorProc proc) { return reinterpret_cast<char*>(proc); }

} // namespace

extern "C" {

TEXTFX_EXPORT int32_t fentry_(PluginEnv* env) {
    if (env == nullptr || env->owner == nullptr) {
        return kStatusNoOwner;
    }
    CSymbolTable& symbols = env->owner->symbols;
    int32_t status = symbols.AddSymbol(SymbolValue(&AnimList), "AnimList_", kProcSymbolType, 0, 0);
    if (status != 0) {
        return status;
    }
    return symbols.AddSymbol(SymbolValue(&Constructor), "Constructor_", kProcSymbolType, 0, 0);
}

TEXTFX_EXPORT const AnimCatalogEntry* AnimList() { return &kAnimCatalog[0]; }

// A null or empty name matches no effect and gives null, like any unknown
// name; the engine must handle a null result anyway.
TEXTFX_EXPORT CAnimator* Constructor(const char* name, AnimTarget* target, TextLayout* layout,
                                     uint32_t directionFlag, uint32_t fadeFlag, float ignoredValue,
                                     int32_t ignoredFlag, uint32_t nameDecidesFade) {
    if (name == nullptr || name[0] == '\0') {
        return nullptr;
    }
    return CreateAnimator(name, target, layout, directionFlag, fadeFlag, ignoredValue, ignoredFlag,
                          nameDecidesFade);
}

} // extern "C"
