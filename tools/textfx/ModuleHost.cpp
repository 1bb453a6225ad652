/*
 * Opens a shared library, runs its entry function with an owner whose symbol table is then
 * searched for two services, and copies the catalogue one of them returns. All of that happens in
 * the constructor, so a finished CModuleHost has both services. Find reads the copied catalogue;
 * Construct calls into the module each time, and Sample goes through Construct.
 */
#include "ModuleHost.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "ToolError.h"

namespace tool {

namespace {

// A catalogue longer than this has lost its terminator.
constexpr int kCatalogLimit = 4096;

// dlerror clears the error as it returns it, so this has to run right after the failed call and
// only once.
std::string DlErrorText() {
    const char* e = dlerror();
    return e != nullptr ? e : "unknown error";
}

} // namespace

std::string CModuleHost::DefaultPath() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) {
        return "textfx.so";
    }
    // readlink adds no terminator, so the length comes from n. An executable /opt/fx/bin/tool
    // gives /opt/fx/bin/textfx.so.
    std::string exe(buf, static_cast<size_t>(n));
    size_t slash = exe.rfind('/');
    return (slash == std::string::npos ? std::string(".") : exe.substr(0, slash)) + "/textfx.so";
}

CModuleHost::CModuleHost(const std::string& modulePath) : path(modulePath) {
    // RTLD_LOCAL: the module's symbols are reached through the symbol table
    // only; the engine library it links against is shared with this program.
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        throw ToolError(kExitModule, "cannot load the module '" + path + "': " + DlErrorText());
    }
    dlerror();
    void* entry = dlsym(handle, "fentry_");
    if (entry == nullptr) {
        throw ToolError(kExitModule, "the module '" + path + "' has no entry function fentry_");
    }
    owner = std::make_unique<CModuleOwner>();
    // Set before the entry call, because the lookups below search this owner's symbol table.
    env.owner = owner.get();
    EntryProc entryProc = reinterpret_cast<EntryProc>(entry);
    int32_t status = entryProc(&env);
    if (status != 0) {
        throw ToolError(kExitModule,
                        "the module's entry function failed with status " + std::to_string(status));
    }
    animList = reinterpret_cast<AnimListProc>(owner->symbols.Find("AnimList_", kProcSymbolType));
    constructor =
        reinterpret_cast<ConstructorProc>(owner->symbols.Find("Constructor_", kProcSymbolType));
    if (animList == nullptr || constructor == nullptr) {
        throw ToolError(kExitModule, std::string("the module registered no ") +
                                         (animList == nullptr ? "AnimList_" : "Constructor_") +
                                         " service");
    }
    const AnimCatalogEntry* entries = animList();
    // An empty name ends the list, and a null list leaves the catalogue empty without an error.
    for (int i = 0; entries != nullptr && i < kCatalogLimit; ++i) {
        const AnimCatalogEntry& e = entries[i];
        if (e.name[0] == '\0') {
            break;
        }
        CatalogItem item;
        item.index = i;
        // A name that fills its whole array has no terminating zero, so the array size bounds the
        // length.
        item.name.assign(e.name, strnlen(e.name, sizeof(e.name)));
        std::memcpy(item.flags.data(), e.flags, item.flags.size());
        catalog.push_back(item);
    }
}

// The library stays loaded: code of the module may still be referenced by
// objects it made (vtables), and the engine never unloads modules either.
CModuleHost::~CModuleHost() = default;

// Case counts, and the first of two equal names wins. The pointer stays valid as long as the host,
// since the catalogue is filled only in the constructor.
const CatalogItem* CModuleHost::Find(const std::string& name) const {
    for (const CatalogItem& item : catalog) {
        if (item.name == name) {
            return &item;
        }
    }
    return nullptr;
}

AnimatorPtr CModuleHost::Construct(const std::string& name, AnimTarget* target, TextLayout* layout,
                                   uint32_t directionFlag, uint32_t fadeFlag,
                                   uint32_t nameDecidesFade) const {
    // ignoredValue and ignoredFlag get the values the engine passes by default.
    return AnimatorPtr(constructor(name.c_str(), target, layout, directionFlag, fadeFlag, 1.0f, 0,
                                   nameDecidesFade));
}

// The probe is deleted on return, so text and size are copied out of it. When the module gives no
// animator, the result keeps its empty text and size 0.
EffectSample CModuleHost::Sample(const std::string& name) const {
    EffectSample sample;
    AnimatorPtr probe = Construct(name, nullptr, nullptr, 1, 0, 0);
    if (probe == nullptr) {
        return sample;
    }
    sample.text.assign(probe->sampleText, strnlen(probe->sampleText, sizeof(probe->sampleText)));
    sample.size = probe->preview[2];
    return sample;
}

} // namespace tool
