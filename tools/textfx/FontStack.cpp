/*
 * Finds a font face from a user's argument and keeps it open at a pixel size, together with
 * fallback faces. FindFont checks a file with FreeType or passes a name to MatchFont, and either
 * way the FontMatch gets fallbacks in fontconfig's order. CFont takes that match, opens the
 * primary face at once and a fallback when FaceAt first asks for it, and passes size changes to
 * the faces already open. The fontconfig configuration is shared by the process and used under one
 * lock, while each CFace has its own FreeType library, face and HarfBuzz font.
 */
#include "FontStack.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>
#include <strings.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>

#include "ToolError.h"

namespace tool {

namespace {

// fontconfig's own configuration is global; it is loaded once and used from
// any thread under this lock.
std::mutex& FontconfigLock() {
    // The mutex is not recursive: code that holds it must not call MatchFont, FallbacksForFamily
    // or ListFamilies, which lock it themselves.
    static std::mutex lock;
    return lock;
}

// Loaded on first use and released at exit.
class CFontconfig {
public:
    CFontconfig() : config(FcInitLoadConfigAndFonts()) {}
    ~CFontconfig() {
        if (config != nullptr) {
            FcConfigDestroy(config);
        }
        FcFini();
    }
    FcConfig* config;
};

// Call with FontconfigLock held, as the first call loads the configuration. The result is null
// when loading failed; MatchFont then throws, while FallbacksForFamily and ListFamilies return
// empty lists.
FcConfig* Config() {
    static CFontconfig fontconfig;
    return fontconfig.config;
}

// Gives the i-th family name, or an empty string past the last one, which is what ends the loops
// over a face's names. The characters belong to the pattern, so they are copied before a caller
// destroys it.
std::string FamilyOf(const FcPattern* p, int i) {
    FcChar8* s = nullptr;
    if (FcPatternGetString(p, FC_FAMILY, i, &s) != FcResultMatch || s == nullptr) {
        return std::string();
    }
    return reinterpret_cast<const char*>(s);
}

std::string StringOf(const FcPattern* p, const char* object) {
    FcChar8* s = nullptr;
    if (FcPatternGetString(p, object, 0, &s) != FcResultMatch || s == nullptr) {
        return std::string();
    }
    return reinterpret_cast<const char*>(s);
}

// The installed faces in fontconfig's order of preference for pattern (which
// Substitute has filled in), without the face file#index itself.
std::vector<FaceRef> SortedFallbacks(FcConfig* config, FcPattern* pattern, const std::string& file,
                                     int index) {
    std::vector<FaceRef> faces;
    FcResult result = FcResultNoMatch;
    // FcTrue asks fontconfig to trim the list, leaving out faces that add no code points to those
    // sorted before them. The caller must hold the fontconfig lock.
    FcFontSet* set = FcFontSort(config, pattern, FcTrue, nullptr, &result);
    for (int i = 0; set != nullptr && i < set->nfont; ++i) {
        const FcPattern* p = set->fonts[i];
        FaceRef f;
        f.file = StringOf(p, FC_FILE);
        if (FcPatternGetInteger(p, FC_INDEX, 0, &f.index) != FcResultMatch) {
            f.index = 0;
        }
        // An entry without a file cannot be opened, and the primary face would only be asked a
        // second time for what it lacks.
        if (f.file.empty() || (f.file == file && f.index == index)) {
            continue;
        }
        f.family = FamilyOf(p, 0);
        FcBool colour = FcFalse;
        f.colour = FcPatternGetBool(p, FC_COLOR, 0, &colour) == FcResultMatch && colour;
        FcCharSet* cs = nullptr;
        if (FcPatternGetCharSet(p, FC_CHARSET, 0, &cs) == FcResultMatch && cs != nullptr) {
            // FcCharSetCopy takes a reference on the set, so the coverage outlives the font set
            // destroyed below; the shared_ptr gives the reference back when its last copy goes.
            f.charset = std::shared_ptr<FcCharSet>(FcCharSetCopy(cs), FcCharSetDestroy);
        }
        faces.push_back(std::move(f));
    }
    if (set != nullptr) {
        FcFontSetDestroy(set);
    }
    return faces;
}

// Fallbacks for a face fontconfig does not know (a font file): the order it
// would choose for the face's family.
std::vector<FaceRef> FallbacksForFamily(const std::string& family, const std::string& file,
                                        int index) {
    std::lock_guard<std::mutex> guard(FontconfigLock());
    FcConfig* config = Config();
    if (config == nullptr) {
        return {};
    }
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // Sorting expects a pattern that has been through both substitutions, the configuration's
    // rules first and then fontconfig's defaults for what is still unset.
    FcConfigSubstitute(config, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    std::vector<FaceRef> faces = SortedFallbacks(config, pat, file, index);
    FcPatternDestroy(pat);
    return faces;
}

// "PATH#INDEX": the path and the index, or -1 when there is no "#digits" end.
int SplitIndex(const std::string& fontArg, std::string* path) {
    size_t hash = fontArg.rfind('#');
    *path = fontArg;
    // At most five digits may follow the '#', which keeps atoi within range. "a.ttc#2" gives
    // "a.ttc" and 2, while "a.ttc#" and "a.ttc#x" stay whole and give -1.
    if (hash == std::string::npos || hash + 1 == fontArg.size() || fontArg.size() - hash > 6) {
        return -1;
    }
    for (size_t i = hash + 1; i < fontArg.size(); ++i) {
        if (fontArg[i] < '0' || fontArg[i] > '9') {
            return -1;
        }
    }
    *path = fontArg.substr(0, hash);
    return std::atoi(fontArg.c_str() + hash + 1);
}

bool IsFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Opens file's face index, or throws the reason it cannot in the user's words.
FT_Face OpenFace(FT_Library library, const std::string& file, int index) {
    struct stat st;
    // Checked before FreeType sees the file so that a missing or unreadable path is reported with
    // the system's own reason.
    if (stat(file.c_str(), &st) != 0) {
        throw ToolError(kExitInput,
                        "cannot open the font file '" + file + "': " + std::strerror(errno));
    }
    if (!S_ISREG(st.st_mode)) {
        throw ToolError(kExitInput, "cannot open the font file '" + file + "': not a file");
    }
    FT_Face face = nullptr;
    FT_Error error = FT_New_Face(library, file.c_str(), index, &face);
    if (error == FT_Err_Unknown_File_Format) {
        throw ToolError(kExitInput, "'" + file + "' is not a font file FreeType can read");
    }
    if (error != 0) {
        // A face index past the end of a collection, or a damaged file.
        FT_Face probe = nullptr;
        // Index -1 makes FreeType report the number of faces without choosing one, which tells a
        // wrong index from a bad file. For a collection of 4 faces and index 4 the message says #0
        // to #3.
        if (FT_New_Face(library, file.c_str(), -1, &probe) == 0) {
            const long faces = probe->num_faces;
            FT_Done_Face(probe);
            if (index >= faces) {
                throw ToolError(kExitInput, "'" + file + "' holds " + std::to_string(faces) +
                                                (faces == 1 ? " face" : " faces") + " (#0 to #" +
                                                std::to_string(faces - 1) + "); #" +
                                                std::to_string(index) + " is not one of them");
            }
        }
        throw ToolError(kExitInput, "'" + file + "' is not a font file FreeType can read");
    }
    return face;
}

} // namespace

int GlyphLoadFlags() { return FT_LOAD_NO_HINTING; }

FontMatch MatchFont(const std::string& pattern) {
    std::lock_guard<std::mutex> guard(FontconfigLock());
    FcConfig* config = Config();
    if (config == nullptr) {
        throw ToolError(kExitInput, "fontconfig could not load its configuration");
    }
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern.c_str()));
    if (pat == nullptr) {
        throw ToolError(kExitInput, "'" + pattern + "' is not a font name");
    }
    // Read before the substitutions below, which can add other families to the pattern; afterwards
    // the user's own request could no longer be told apart.
    std::string wanted = FamilyOf(pat, 0);
    if (wanted.empty()) {
        FcPatternDestroy(pat);
        throw ToolError(kExitInput, "'" + pattern + "' names no font family");
    }
    FcConfigSubstitute(config, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    FcPattern* found = FcFontMatch(config, pat, &result);
    FontMatch m;
    bool familyMatches = false;
    if (found != nullptr) {
        // A face can carry several family names, for instance in different languages, so all of
        // them are compared. On a match the font's own spelling is kept: "dejavu sans" becomes
        // "DejaVu Sans".
        for (int i = 0;; ++i) {
            std::string f = FamilyOf(found, i);
            if (f.empty()) {
                break;
            }
            if (strcasecmp(f.c_str(), wanted.c_str()) == 0) {
                familyMatches = true;
                m.family = f;
            }
        }
        FcChar8* file = nullptr;
        int index = 0;
        FcChar8* style = nullptr;
        if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch && file != nullptr) {
            m.file = reinterpret_cast<const char*>(file);
        }
        if (FcPatternGetInteger(found, FC_INDEX, 0, &index) == FcResultMatch) {
            m.index = index;
        }
        if (FcPatternGetString(found, FC_STYLE, 0, &style) == FcResultMatch && style != nullptr) {
            m.style = reinterpret_cast<const char*>(style);
        }
        // The substitute's name is kept for the error message below, although the match itself is
        // refused.
        if (!familyMatches) {
            m.family = FamilyOf(found, 0);
        }
        FcPatternDestroy(found);
    }
    // Must come before pat is destroyed, since the sort uses the same substituted pattern as the
    // match.
    if (familyMatches && !m.file.empty()) {
        m.fallbacks = SortedFallbacks(config, pat, m.file, m.index);
    }
    FcPatternDestroy(pat);
    if (!familyMatches || m.file.empty()) {
        std::string msg = "unknown font family '" + wanted + "'";
        if (!m.family.empty()) {
            msg += " (fontconfig would substitute '" + m.family + "')";
        }
        throw ToolError(kExitInput, msg + "; 'textfx fonts' lists the installed families");
    }
    return m;
}

FontMatch FindFont(const std::string& fontArg) {
    std::string path;
    const int index = SplitIndex(fontArg, &path);
    // A path with a slash is taken as a file even when it does not exist, so a mistyped path fails
    // as a file and not as an unknown family. A bare name goes to MatchFont whole, with any '#'
    // part.
    if (path.find('/') == std::string::npos && !IsFile(path)) {
        return MatchFont(fontArg);
    }
    FontMatch m;
    m.file = path;
    // SplitIndex gives -1 when no index was written, which means the first face.
    m.index = std::max(index, 0);
    {
        // Opened once here so that a bad file fails before any work.
        FT_Library library = nullptr;
        if (FT_Init_FreeType(&library) != 0) {
            throw ToolError(kExitInput, "FreeType could not start");
        }
        FT_Face face = nullptr;
        try {
            face = OpenFace(library, m.file, m.index);
        } catch (...) {
            FT_Done_FreeType(library);
            throw;
        }
        // A face without a family name goes by its path, which then also serves as the family for
        // the fallback search.
        m.family = face->family_name != nullptr ? face->family_name : path;
        m.style = face->style_name != nullptr ? face->style_name : "";
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    m.fallbacks = FallbacksForFamily(m.family, m.file, m.index);
    return m;
}

std::vector<std::string> ListFamilies() {
    std::vector<std::string> families;
    {
        std::lock_guard<std::mutex> guard(FontconfigLock());
        FcConfig* config = Config();
        FcPattern* pat = FcPatternCreate();
        FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
        // The empty pattern matches all installed faces, and the object set limits the answer to
        // their family names. Without a configuration the set stays null and the list empty.
        FcFontSet* set = config != nullptr ? FcFontList(config, pat, os) : nullptr;
        for (int i = 0; set != nullptr && i < set->nfont; ++i) {
            for (int k = 0;; ++k) {
                std::string f = FamilyOf(set->fonts[i], k);
                if (f.empty()) {
                    break;
                }
                families.push_back(f);
            }
        }
        if (set != nullptr) {
            FcFontSetDestroy(set);
        }
        FcObjectSetDestroy(os);
        FcPatternDestroy(pat);
    }
    // std::unique removes only neighbouring duplicates, so the names have to be sorted first.
    std::sort(families.begin(), families.end());
    families.erase(std::unique(families.begin(), families.end()), families.end());
    return families;
}

CFace::CFace(const std::string& file, int index) {
    if (FT_Init_FreeType(&library) != 0) {
        throw ToolError(kExitInput, "FreeType could not start");
    }
    try {
        face = OpenFace(library, file, index);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the library is
        // released here.
        FT_Done_FreeType(library);
        throw;
    }
    fixedBitmaps = !FT_IS_SCALABLE(face) && face->num_fixed_sizes > 0;
    if (fixedBitmaps) {
        // HarfBuzz's own metrics scale to any size; FreeType's are the strike's.
        hb_face_t* hbFace = hb_ft_face_create_referenced(face);
        // The HarfBuzz font takes its own reference on the face, so the local one is dropped right
        // after.
        hbFont = hb_font_create(hbFace);
        hb_face_destroy(hbFace);
    } else {
        hbFont = hb_ft_font_create_referenced(face);
    }
}

// The order matters: the HarfBuzz font refers to the FreeType face, and the face belongs to the
// library.
CFace::~CFace() {
    hb_font_destroy(hbFont);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

void CFace::SetSize(double sizePx) {
    // 26.6 fixed point: the size as FreeType and HarfBuzz position in it.
    FT_F26Dot6 px = static_cast<FT_F26Dot6>(std::lround(sizePx * 64.0));
    if (fixedBitmaps) {
        // The smallest bitmap size at least as large, else the largest.
        int best = 0;
        // With strikes of 20, 109 and 136 pixels, a size of 32 moves from 20 to 109 and stays
        // there, because 136 is larger than needed. A size of 200 climbs to 136, the largest.
        for (int i = 0; i < face->num_fixed_sizes; ++i) {
            const FT_Pos ppem = face->available_sizes[i].y_ppem;
            const FT_Pos bestPpem = face->available_sizes[best].y_ppem;
            if ((ppem >= px && (bestPpem < px || ppem < bestPpem)) ||
                (bestPpem < px && ppem > bestPpem)) {
                best = i;
            }
        }
        FT_Select_Size(face, best);
        // Both values are in 1/64 pixel, so 32 pixels drawn from a strike of 109 gives a scale of
        // about 0.29.
        bitmapScale = sizePx * 64.0 / static_cast<double>(face->available_sizes[best].y_ppem);
        hb_font_set_scale(hbFont, static_cast<int>(px), static_cast<int>(px));
        return;
    }
    // At 72 dpi a point is a pixel, so the size passes through unchanged. A face that refuses the
    // size but has bitmap strikes falls back to its first one.
    if (FT_Set_Char_Size(face, 0, px, 72, 72) != 0 && face->num_fixed_sizes > 0) {
        FT_Select_Size(face, 0);
    }
    // HarfBuzz caches the face's scale and has to be told after each size change. The load flags
    // are the ones used for drawing, so shaped advances agree with the drawn glyphs.
    hb_ft_font_changed(hbFont);
    hb_ft_font_set_load_flags(hbFont, GlyphLoadFlags());
}

// Glyph index 0 is the font's missing-glyph entry, so it means the code point is not covered.
bool CFace::Has(char32_t codePoint) const { return FT_Get_Char_Index(face, codePoint) != 0; }

int CFace::DrawFlags() const {
    return FT_HAS_COLOR(face) ? GlyphLoadFlags() | FT_LOAD_COLOR : GlyphLoadFlags();
}

// The fallback list starts with one null slot for each entry of match.fallbacks, and slot i - 1
// belongs to face i everywhere below.
CFont::CFont(const FontMatch& m, double sizePx)
    : match(m), primary(std::make_unique<CFace>(m.file, m.index)), fallbacks(m.fallbacks.size()) {
    primaryColour = FT_HAS_COLOR(primary->Face());
    SetSize(sizePx);
}

CFont::~CFont() = default;

void CFont::SetSize(double sizePx) {
    size = sizePx;
    primary->SetSize(sizePx);
    // Unopened fallbacks are skipped; FaceAt gives them the current size when it opens them.
    for (std::unique_ptr<CFace>& f : fallbacks) {
        if (f != nullptr) {
            f->SetSize(sizePx);
        }
    }
    FT_Face face = primary->Face();
    const FT_Size_Metrics& sm = face->size->metrics;
    const double scale = primary->FixedBitmaps() ? primary->BitmapScale() : 1.0;
    ascender = static_cast<int>(std::ceil(sm.ascender * scale / 64.0));
    // FreeType's descender is negative below the baseline, hence the sign change. Rounding up
    // keeps a partly covered pixel row: 950 and -241 in 1/64 pixel give 15 above and 4 below.
    descender = static_cast<int>(std::ceil(-sm.descender * scale / 64.0));
    int height = static_cast<int>(std::lround(sm.height * scale / 64.0));
    // Rounding can leave the font's height short of the two parts: 1180 / 64 rounds to 18, but 15
    // + 4 needs 19, so 19 is used and neighbouring lines do not overlap.
    lineHeight = std::max(height, ascender + descender);
    if (lineHeight < 1) {
        lineHeight = 1;
    }
}

// Needs i below FaceCount(). Opening a fallback reads its file and can throw ToolError; the slot
// then stays null and the next call tries again.
CFace& CFont::FaceAt(size_t i) {
    if (i == 0) {
        return *primary;
    }
    std::unique_ptr<CFace>& f = fallbacks[i - 1];
    if (f == nullptr) {
        const FaceRef& ref = match.fallbacks[i - 1];
        f = std::make_unique<CFace>(ref.file, ref.index);
        f->SetSize(size);
    }
    return *f;
}

// Answers from fontconfig's coverage so that searching the fallbacks opens no files. A fallback
// listed without coverage is asked directly, and answers false until FaceAt has opened it.
bool CFont::FaceHas(size_t i, char32_t codePoint) const {
    if (i == 0) {
        return primary->Has(codePoint);
    }
    const FaceRef& ref = match.fallbacks[i - 1];
    if (ref.charset != nullptr) {
        return FcCharSetHasChar(ref.charset.get(), codePoint) != FcFalse;
    }
    return fallbacks[i - 1] != nullptr && fallbacks[i - 1]->Has(codePoint);
}

// Fallbacks answer from fontconfig's listing, again without being opened.
bool CFont::FaceIsColour(size_t i) const {
    return i == 0 ? primaryColour : match.fallbacks[i - 1].colour;
}

const std::string& CFont::FaceFamily(size_t i) const {
    return i == 0 ? match.family : match.fallbacks[i - 1].family;
}

} // namespace tool
