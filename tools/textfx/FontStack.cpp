#include "FontStack.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "ToolError.h"

namespace tool {

namespace {

// fontconfig's own configuration is global; it is loaded once and used from
// any thread under this lock.
std::mutex& FontconfigLock() {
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

FcConfig* Config() {
    static CFontconfig fontconfig;
    return fontconfig.config;
}

std::string FamilyOf(const FcPattern* p, int i) {
    FcChar8* s = nullptr;
    if (FcPatternGetString(p, FC_FAMILY, i, &s) != FcResultMatch || s == nullptr) {
        return std::string();
    }
    return reinterpret_cast<const char*>(s);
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
    std::string wanted = FamilyOf(pat, 0);
    if (wanted.empty()) {
        FcPatternDestroy(pat);
        throw ToolError(kExitInput, "'" + pattern + "' names no font family");
    }
    FcConfigSubstitute(config, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    FcPattern* found = FcFontMatch(config, pat, &result);
    FcPatternDestroy(pat);
    FontMatch m;
    bool familyMatches = false;
    if (found != nullptr) {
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
        if (!familyMatches) {
            m.family = FamilyOf(found, 0);
        }
        FcPatternDestroy(found);
    }
    if (!familyMatches || m.file.empty()) {
        std::string msg = "unknown font family '" + wanted + "'";
        if (!m.family.empty()) {
            msg += " (fontconfig would substitute '" + m.family + "')";
        }
        throw ToolError(kExitInput, msg + "; 'textfx fonts' lists the installed families");
    }
    return m;
}

std::vector<std::string> ListFamilies() {
    std::vector<std::string> families;
    {
        std::lock_guard<std::mutex> guard(FontconfigLock());
        FcConfig* config = Config();
        FcPattern* pat = FcPatternCreate();
        FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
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
    std::sort(families.begin(), families.end());
    families.erase(std::unique(families.begin(), families.end()), families.end());
    return families;
}

CFont::CFont(const FontMatch& m, double sizePx) : match(m) {
    if (FT_Init_FreeType(&library) != 0) {
        throw ToolError(kExitInput, "FreeType could not start");
    }
    if (FT_New_Face(library, match.file.c_str(), match.index, &face) != 0) {
        FT_Done_FreeType(library);
        throw ToolError(kExitInput, "cannot open the font file '" + match.file + "'");
    }
    hbFont = hb_ft_font_create_referenced(face);
    SetSize(sizePx);
}

CFont::~CFont() {
    hb_font_destroy(hbFont);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

void CFont::SetSize(double sizePx) {
    size = sizePx;
    // 26.6 fixed point: the size as FreeType and HarfBuzz position in it.
    FT_F26Dot6 px = static_cast<FT_F26Dot6>(std::lround(sizePx * 64.0));
    if (FT_Set_Char_Size(face, 0, px, 72, 72) != 0 && face->num_fixed_sizes > 0) {
        FT_Select_Size(face, 0);
    }
    hb_ft_font_changed(hbFont);
    hb_ft_font_set_load_flags(hbFont, GlyphLoadFlags());
    const FT_Size_Metrics& sm = face->size->metrics;
    ascender = static_cast<int>(std::ceil(sm.ascender / 64.0));
    descender = static_cast<int>(std::ceil(-sm.descender / 64.0));
    int height = static_cast<int>(std::lround(sm.height / 64.0));
    lineHeight = std::max(height, ascender + descender);
    if (lineHeight < 1) {
        lineHeight = 1;
    }
}

} // namespace tool
