// A real host: the module is loaded as a library at run time, found only by
// its exported names, registered with an owner, and driven through the
// symbols it registered. Nothing of the module is linked into this program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#elif !defined(__EMSCRIPTEN__)
#include <dlfcn.h>
#endif

#include "core/Animator.h"
#include "host/Records.h"
#include "plugin/Catalog.h"
#include "plugin/Exports.h"
#include "tests/fixture/GlyphFixture.h"
#include "tests/fixture/TextGolden.h"

namespace {

#if defined(__EMSCRIPTEN__)

// WebAssembly has no loader of shared libraries here: the module is linked
// into this program, and the host finds it only by its three exported names.
class Library {
public:
    // The path goes unused, since nothing is opened here. Taking it keeps the constructor's shape
    // equal to the loading variant's, so the fixture's module{TEXTFX_MODULE_PATH} compiles for
    // both.
    explicit Library(const char*) {}
    bool Loaded() const { return true; }
    void* Symbol(const char* name) const {
        struct Export {
            const char* name;
            void* address;
        };
        // These are the names a dynamic loader would be asked for. Two of them lack the trailing
        // underscore under which the module registers the same functions with its owner, so the
        // two sets of names are not interchangeable.
        const Export exports[] = {{"fentry_", reinterpret_cast<void*>(&fentry_)},
                                  {"AnimList", reinterpret_cast<void*>(&AnimList)},
                                  {"Constructor", reinterpret_cast<void*>(&Constructor)}};
        for (const Export& e : exports) {
            if (std::strcmp(e.name, name) == 0) {
                return e.address;
            }
        }
        // An unknown name gives null, as a real loader does, so the null checks in the tests mean
        // the same on both kinds of platform.
        return nullptr;
    }
    std::string Error() const { return ""; }
};

#else

// Owns one loaded library for the life of the object. Addresses from Symbol point into that
// library, so they must not be called once this object is destroyed.
class Library {
public:
    explicit Library(const char* path) {
#if defined(_WIN32)
        handle = LoadLibraryA(path);
#else
        // RTLD_NOW resolves the module's undefined functions at load, so a missing one fails here
        // and not at a later call. RTLD_LOCAL keeps its symbols out of the global lookup, leaving
        // the handle as the way to reach them.
        handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
#endif
    }
    ~Library() {
        if (handle != nullptr) {
#if defined(_WIN32)
            FreeLibrary(static_cast<HMODULE>(handle));
#else
            dlclose(handle);
#endif
        }
    }
    // A copy would hold the same handle, and both destructors would release it.
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    bool Loaded() const { return handle != nullptr; }

    void* Symbol(const char* name) const {
        // A null handle must not reach dlsym: on some platforms it stands for the default search
        // order, and a symbol from elsewhere in the process could be returned.
        if (handle == nullptr) {
            return nullptr;
        }
#if defined(_WIN32)
        return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
#else
        return dlsym(handle, name);
#endif
    }

    std::string Error() const {
#if defined(_WIN32)
        return "LoadLibrary error " + std::to_string(GetLastError());
#else
        // dlerror clears its message as it returns it, so a second call can give null. Building a
        // std::string from null is undefined, hence the empty text.
        const char* e = dlerror();
        return e != nullptr ? e : "";
#endif
    }

    std::string FilePath() const {
#if defined(_WIN32)
        char buffer[MAX_PATH] = {};
        // Asks the loader which file it mapped. n is the length without the terminator and is 0 on
        // failure, which makes the returned path empty.
        DWORD n = GetModuleFileNameA(static_cast<HMODULE>(handle), buffer, MAX_PATH);
        return std::string(buffer, n);
#else
        return TEXTFX_MODULE_PATH;
#endif
    }

private:
    void* handle = nullptr;
};

#endif

// Turns a symbol's address into a typed function pointer. The bytes are copied because static_cast
// cannot convert between data and function pointers; the assertion guards the copy against
// differing sizes. A null address is expected to come out null, which the callers check before
// calling.
template <class Proc> Proc As(void* p) {
    Proc f;
    static_assert(sizeof f == sizeof p, "function and data pointers have one size here");
    std::memcpy(&f, &p, sizeof f);
    return f;
}

class ModuleLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the bodies can rely on
        // a loaded module and a filled symbol table.
        ASSERT_TRUE(module.Loaded()) << TEXTFX_MODULE_PATH << ": " << module.Error();
        entry = As<EntryProc>(module.Symbol("fentry_"));
        ASSERT_NE(entry, nullptr);
        // The owner must be in place before the entry call, because that call registers the
        // module's services with it.
        env.owner = &owner;
        ASSERT_EQ(entry(&env), 0);
    }

    // Declared first and therefore destroyed last: the library stays loaded while owner and env,
    // which the module's entry has worked on, are torn down.
    Library module{TEXTFX_MODULE_PATH};
    EntryProc entry = nullptr;
    CModuleOwner owner;
    PluginEnv env;
};

TEST_F(ModuleLoadTest, RegisteredServicesAreTheExportedFunctions) {
    ASSERT_EQ(owner.symbols.Count(), 2u);
    EXPECT_STREQ(owner.symbols.NameAt(0), "AnimList_");
    EXPECT_STREQ(owner.symbols.NameAt(1), "Constructor_");
    char* list = owner.symbols.Find("AnimList_", kProcSymbolType);
    char* ctor = owner.symbols.Find("Constructor_", kProcSymbolType);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(ctor, nullptr);
    // Equal addresses show that the registered service is the exported function itself and not a
    // wrapper around it.
    EXPECT_EQ(static_cast<void*>(list), module.Symbol("AnimList"));
    EXPECT_EQ(static_cast<void*>(ctor), module.Symbol("Constructor"));
}

TEST_F(ModuleLoadTest, CatalogueThroughTheSymbol) {
    AnimListProc animList = As<AnimListProc>(owner.symbols.Find("AnimList_", kProcSymbolType));
    ASSERT_NE(animList, nullptr);
    const AnimCatalogEntry* e = animList();
    // A second call must give the same table, so a host may keep the pointer.
    EXPECT_EQ(animList(), e);
    int n = 0;
    // An entry with an empty name ends the table. n becomes both the number of real entries and
    // the index of that terminator.
    while (e[n].name[0] != '\0') {
        ++n;
    }
    EXPECT_EQ(n, kCatalogEffects);
    EXPECT_STREQ(e[0].name, "No Animation");
    EXPECT_STREQ(e[n - 1].name, "Core");
    // The distance from the first entry to the terminator pins the layout: 53 entries of 69 bytes
    // make 3657. Padding added to the entry type would change the stride and break this.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&e[n]) - reinterpret_cast<const uint8_t*>(e),
              69 * 53);
}

TEST_F(ModuleLoadTest, NoAnimationDrawsTheSamePixelsAsTheLinkedModule) {
    ConstructorProc construct =
        As<ConstructorProc>(owner.symbols.Find("Constructor_", kProcSymbolType));
    ASSERT_NE(construct, nullptr);
    fixture::Scene scene(fixture::kTextSceneWidth, fixture::kTextSceneHeight);
    fixture::BuildTextScene(scene);
    CAnimator* a = construct("No Animation", scene.Target(), scene.Layout(), 1, 0, 1.0f, 0, 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->constructed, 1);
    EXPECT_EQ(a->Render(scene.Dest(), 0.5f, scene.Damage()), 0);
    EXPECT_EQ(scene.DestCrc(), fixture::kTextSceneDestCrc) << std::hex << "0x" << scene.DestCrc();
    EXPECT_EQ(scene.DamageCrc(), fixture::kTextSceneDamageCrc)
        << std::hex << "0x" << scene.DamageCrc();
    delete a;

    // An unknown name gives null, not a default effect. The empty name is also the terminator's,
    // so a lookup that ran on to the end of the table would wrongly match it.
    EXPECT_EQ(construct("Nothing Like It", scene.Target(), scene.Layout(), 1, 0, 1.0f, 0, 1),
              nullptr);
    EXPECT_EQ(construct("", scene.Target(), scene.Layout(), 1, 0, 1.0f, 0, 1), nullptr);
}

TEST_F(ModuleLoadTest, EveryCatalogueEntryBuildsAnAnimatorAcrossTheBoundary) {
    AnimListProc animList = As<AnimListProc>(owner.symbols.Find("AnimList_", kProcSymbolType));
    ConstructorProc construct =
        As<ConstructorProc>(owner.symbols.Find("Constructor_", kProcSymbolType));
    ASSERT_NE(animList, nullptr);
    ASSERT_NE(construct, nullptr);
    fixture::Scene scene(fixture::kTextSceneWidth, fixture::kTextSceneHeight);
    fixture::BuildTextScene(scene);
    // The module's own list supplies the names, so an entry that is listed but cannot be
    // constructed fails here under its name.
    for (const AnimCatalogEntry* e = animList(); e->name[0] != '\0'; ++e) {
        CAnimator* a = construct(e->name, scene.Target(), scene.Layout(), 1, 0, 1.0f, 0, 1);
        ASSERT_NE(a, nullptr) << e->name;
        EXPECT_EQ(a->Spare(), 0) << e->name;
        delete a;
    }
}

#if defined(_WIN32)

// Just enough of the PE format to list a library's exports and imports.
class PeFile {
public:
    explicit PeFile(const std::string& path) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (f == nullptr) {
            return;
        }
        uint8_t chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
            bytes.insert(bytes.end(), chunk, chunk + n);
        }
        std::fclose(f);
        Parse();
    }

    bool ok = false;
    uint16_t machine = 0;
    std::vector<std::string> exports;
    uint32_t exportedFunctions = 0;
    std::vector<std::string> imports;

private:
    struct Section {
        uint32_t va, size, raw, rawSize;
    };

    bool Has(size_t off, size_t len) const {
        // Compares by subtraction so that off + len cannot wrap. In a 10-byte file, offset 8 with
        // length 4 fails because 4 is more than the 2 bytes left.
        return off <= bytes.size() && len <= bytes.size() - off;
    }
    uint32_t U16(size_t off) const { return Has(off, 2) ? bytes[off] | (bytes[off + 1] << 8) : 0; }
    uint32_t U32(size_t off) const {
        // Each byte is widened before its shift; a plain byte would be promoted to int, and one of
        // 0x80 or more shifted by 24 would reach the sign bit.
        return Has(off, 4) ? static_cast<uint32_t>(bytes[off]) |
                                 (static_cast<uint32_t>(bytes[off + 1]) << 8) |
                                 (static_cast<uint32_t>(bytes[off + 2]) << 16) |
                                 (static_cast<uint32_t>(bytes[off + 3]) << 24)
                           : 0;
    }
    // File offset of an address relative to the image base, or 0.
    size_t Offset(uint32_t rva) const {
        for (const Section& s : sections) {
            uint32_t span = std::max(s.size, s.rawSize);
            // With va 0x1000 and raw 0x400, address 0x1010 maps to offset 0x410. An address beyond
            // rawSize exists only in memory, has no bytes in the file, and gives 0.
            if (rva >= s.va && rva - s.va < span && rva - s.va < s.rawSize) {
                return static_cast<size_t>(s.raw) + (rva - s.va);
            }
        }
        return 0;
    }
    std::string StringAt(uint32_t rva) const {
        size_t off = Offset(rva);
        std::string s;
        while (off != 0 && Has(off, 1) && bytes[off] != 0 && s.size() < 256) {
            s.push_back(static_cast<char>(bytes[off++]));
        }
        return s;
    }

    void Parse() {
        uint32_t pe = U32(0x3C);
        // A read outside the file gives 0, so a short or empty file fails these signature tests
        // too, and ok stays false.
        if (U16(0) != 0x5A4D || U32(pe) != 0x00004550) {
            return;
        }
        size_t coff = pe + 4;
        machine = static_cast<uint16_t>(U16(coff));
        uint32_t sectionCount = U16(coff + 2);
        size_t optional = coff + 20;
        size_t optionalSize = U16(coff + 16);
        if (U16(optional) != 0x10B) { // PE32
            return;
        }
        // In PE32 the data directories start 96 bytes into the optional header, 8 bytes each:
        // exports first, then imports. Other formats place them elsewhere, hence the return above.
        size_t directories = optional + 96;
        uint32_t exportRva = U32(directories);
        uint32_t importRva = U32(directories + 8);
        size_t table = optional + optionalSize;
        for (uint32_t i = 0; i < sectionCount; ++i) {
            size_t h = table + 40 * i;
            // The file stores size, address, raw size and raw offset in that order, so the reads
            // are rearranged to suit Section. The list must be complete before Offset is first
            // used below.
            sections.push_back({U32(h + 12), U32(h + 8), U32(h + 20), U32(h + 16)});
        }
        if (size_t ed = Offset(exportRva)) {
            // Functions and names are counted separately. An export with an ordinal but no name
            // raises the first count alone, which the test checks for.
            exportedFunctions = U32(ed + 20);
            uint32_t names = U32(ed + 24);
            size_t nameTable = Offset(U32(ed + 32));
            for (uint32_t i = 0; i < names && nameTable != 0 && i < 1000; ++i) {
                exports.push_back(StringAt(U32(nameTable + 4 * i)));
            }
        }
        if (size_t id = Offset(importRva)) {
            // Import descriptors are 20 bytes each, and one whose name address is 0 ends the list.
            // The limit of 1000 bounds the walk over a damaged file.
            for (size_t d = id; Has(d, 20) && U32(d + 12) != 0 && imports.size() < 1000; d += 20) {
                imports.push_back(StringAt(U32(d + 12)));
            }
        }
        ok = true;
    }

    std::vector<uint8_t> bytes;
    std::vector<Section> sections;
};

// Folds ASCII letters only, independent of the locale. Windows ignores case in library names, so
// the import may be spelled in any case.
std::string Lower(std::string s) {
    for (char& c : s) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return s;
}

TEST_F(ModuleLoadTest, LibraryExportsExactlyTheThreeEntryPointsAndImportsTheEngine) {
    PeFile pe(module.FilePath());
    ASSERT_TRUE(pe.ok) << module.FilePath();
    EXPECT_EQ(pe.machine, 0x14C) << "a 32-bit x86 library";
    std::vector<std::string> names = pe.exports;
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"AnimList", "Constructor", "fentry_"}));
    EXPECT_EQ(pe.exportedFunctions, 3u) << "no export by ordinal only";
    std::vector<std::string> imports;
    for (const std::string& s : pe.imports) {
        imports.push_back(Lower(s));
    }
    EXPECT_NE(std::find(imports.begin(), imports.end(), "zelph.dll"), imports.end());
}

#endif

} // namespace
