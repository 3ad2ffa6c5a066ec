// Fonts: files added at run time become fontconfig application fonts of this
// process, selectable through pango by any of their family names.
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <map>
#include <pango/pangofc-font.h>
#include <pango/pangofc-fontmap.h>
#include <set>
#include <string>

#include "platform/debug.h"
#include "platform/drawing_internal.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

// The face used when none is named or the named one is missing; with the
// Korean language set, fontconfig gives a face that has Hangul.
constexpr const char* DEFAULT_FAMILY = "Sans";
// Cell height in pixels, ascent plus descent, used when a LOGFONT height is zero and for the stock
// default font; NewFont turns it into an em size through CellRatio.
constexpr int DEFAULT_CELL_HEIGHT = 16;

// One process-wide instance, reached only through Fonts(). knownFaces and cellRatios are caches
// that AddFontResourceW clears, and nGeneration counts those clearings so holders of measured text
// can tell theirs is stale. addedFiles maps a resolved host path to its face count. reportedFaces
// limits the missing-face warning to once per name.
struct FontSystem {
    FcConfig* pConfig = nullptr;
    PangoFontMap* pFontMap = nullptr;
    PangoContext* pContexts[2] = {nullptr, nullptr}; // plain, antialiased
    unsigned nGeneration = 0;
    std::map<std::string, bool> knownFaces;
    std::set<std::u16string> reportedFaces;
    std::map<std::string, double> cellRatios;
    std::map<std::string, int> addedFiles;
};

// Both contexts share one font map and differ only in antialiasing. The Korean language steers
// fallback toward faces with Hangul.
PangoContext* NewContext(PangoFontMap* pFontMap, bool bAntialias)
{
    PangoContext* pContext = pango_font_map_create_context(pFontMap);
    cairo_font_options_t* pOptions = cairo_font_options_create();
    cairo_font_options_set_antialias(pOptions, bAntialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_style(pOptions, CAIRO_HINT_STYLE_SLIGHT);
    // Whole-pixel advances, as the terminal measured text.
    cairo_font_options_set_hint_metrics(pOptions, CAIRO_HINT_METRICS_ON);
    pango_cairo_context_set_font_options(pContext, pOptions);
    // Pango keeps its own copy of the options, so ours is freed at once.
    cairo_font_options_destroy(pOptions);
    pango_context_set_language(pContext, pango_language_from_string("ko-kr"));
    return pContext;
}

FontSystem& Fonts()
{
    // Built on the first call; nothing here frees the configuration, font map or contexts, so they
    // live for the whole process.
    static FontSystem fonts = [] {
        FontSystem system;
        // A configuration of our own, so fonts added here are seen by exactly
        // the font map that lays out our text.
        system.pConfig = FcInitLoadConfigAndFonts();
        system.pFontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(system.pFontMap), system.pConfig);
        system.pContexts[0] = NewContext(system.pFontMap, false);
        system.pContexts[1] = NewContext(system.pFontMap, true);
        return system;
    }();
    return fonts;
}

// Answers from the cache when it can, otherwise asks fontconfig to list fonts whose family
// matches, fetching only the family property. Negative answers are cached too, until
// AddFontResourceW clears the cache, so a face missing now can become known after its file is
// added.
bool IsKnownFace(const std::string& strFamily)
{
    FontSystem& fonts = Fonts();
    auto it = fonts.knownFaces.find(strFamily);
    if (it != fonts.knownFaces.end()) return it->second;
    FcPattern* pPattern = FcPatternCreate();
    FcPatternAddString(pPattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(strFamily.c_str()));
    FcObjectSet* pObjects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* pSet = FcFontList(fonts.pConfig, pPattern, pObjects);
    bool bKnown = pSet != nullptr && pSet->nfont > 0;
    if (pSet != nullptr) FcFontSetDestroy(pSet);
    FcObjectSetDestroy(pObjects);
    FcPatternDestroy(pPattern);
    fonts.knownFaces[strFamily] = bKnown;
    return bKnown;
}

// Em size per pixel of cell height (ascent plus descent) for a face.
double CellRatio(const PangoFontDescription* pDescription)
{
    FontSystem& fonts = Fonts();
    char* pszKey = pango_font_description_to_string(pDescription);
    std::string strKey = pszKey;
    g_free(pszKey);
    auto it = fonts.cellRatios.find(strKey);
    if (it != fonts.cellRatios.end()) return it->second;
    constexpr int PROBE_SIZE = 1000;
    PangoFontDescription* pProbe = pango_font_description_copy(pDescription);
    pango_font_description_set_absolute_size(pProbe, PROBE_SIZE * PANGO_SCALE);
    PangoFontMetrics* pMetrics = pango_context_get_metrics(fonts.pContexts[1], pProbe, nullptr);
    int nCell = pango_font_metrics_get_ascent(pMetrics) + pango_font_metrics_get_descent(pMetrics);
    pango_font_metrics_unref(pMetrics);
    pango_font_description_free(pProbe);
    double dRatio = nCell > 0 ? static_cast<double>(PROBE_SIZE) * PANGO_SCALE / nCell : 1.0;
    fonts.cellRatios[strKey] = dRatio;
    return dRatio;
}

// The key covers the description string (family, weight, style and size) plus the antialias,
// underline and strike-out flags, the attributes set by NewFont and CreateFontIndirectW.
std::string FontKey(const GdiFont& font)
{
    char* pszDescription = pango_font_description_to_string(font.m_pDescription);
    std::string strKey = pszDescription;
    g_free(pszDescription);
    strKey += font.m_bAntialias ? "|aa" : "|mono";
    if (font.m_bUnderline) strKey += "|u";
    if (font.m_bStrikeOut) strKey += "|s";
    return strKey;
}

GdiFont* NewFont(const std::string& strFamily, LONG nHeight, LONG nWeight, bool bItalic, bool bAntialias)
{
    auto* pFont = new GdiFont;
    pFont->m_pDescription = pango_font_description_new();
    pango_font_description_set_family(pFont->m_pDescription, strFamily.c_str());
    // A weight of zero or less means 400; any other weight is clamped to 100..1000, so 50 becomes
    // 100 and 1200 becomes 1000.
    pango_font_description_set_weight(pFont->m_pDescription,
                                      static_cast<PangoWeight>(nWeight <= 0 ? 400 : std::clamp(nWeight, 100, 1000)));
    pango_font_description_set_style(pFont->m_pDescription, bItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    double dPixels = 0;
    // A negative height is an em size in pixels: -12 gives 12. A positive height is a cell height,
    // and zero means a 16-pixel cell. CellRatio runs before any size is set, so its cache key
    // holds only family, weight and style.
    if (nHeight < 0)
        dPixels = -static_cast<double>(nHeight);
    else
        dPixels = (nHeight == 0 ? DEFAULT_CELL_HEIGHT : nHeight) * CellRatio(pFont->m_pDescription);
    pango_font_description_set_absolute_size(pFont->m_pDescription, dPixels * PANGO_SCALE);
    pFont->m_bAntialias = bAntialias;
    return pFont;
}

} // namespace

GdiFont::~GdiFont()
{
    if (m_pDescription != nullptr) pango_font_description_free(m_pDescription);
}

GdiFont* DefaultFont()
{
    // Created once: antialiased, normal weight, a 16-pixel cell, registered through
    // TrackStockObject instead of TrackObject.
    static GdiFont* pFont = [] {
        GdiFont* pNew = NewFont(DEFAULT_FAMILY, DEFAULT_CELL_HEIGHT, FW_NORMAL, false, true);
        pNew->m_strKey = FontKey(*pNew);
        TrackStockObject(pNew);
        return pNew;
    }();
    return pFont;
}

PangoContext* FontContext(bool bAntialias) { return Fonts().pContexts[bAntialias ? 1 : 0]; }

// Rises by one each time AddFontResourceW adds a new file.
unsigned FontGeneration() { return Fonts().nGeneration; }

// Returns 0 for a null path, a path that cannot be mapped, or a file fontconfig rejects. Otherwise
// it returns the number of application faces whose file is this path; a collection may give
// several.
int AddFontResourceW(const WCHAR* pszPath)
{
    if (pszPath == nullptr) return 0;
    std::string strFile = ResolvePath(pszPath);
    if (strFile.empty()) return 0;
    FontSystem& fonts = Fonts();
    auto it = fonts.addedFiles.find(strFile);
    // A path already added returns its stored count again, even zero, without touching fontconfig
    // or any cache.
    if (it != fonts.addedFiles.end()) return it->second;
    if (!FcConfigAppFontAddFile(fonts.pConfig, reinterpret_cast<const FcChar8*>(strFile.c_str()))) return 0;
    int nFaces = 0;
    FcFontSet* pSet = FcConfigGetFonts(fonts.pConfig, FcSetApplication);
    for (int i = 0; pSet != nullptr && i < pSet->nfont; ++i) {
        FcChar8* pszFile = nullptr;
        if (FcPatternGetString(pSet->fonts[i], FC_FILE, 0, &pszFile) == FcResultMatch &&
            strFile == reinterpret_cast<const char*>(pszFile)) {
            ++nFaces;
        }
    }
    fonts.addedFiles[strFile] = nFaces;
    // Tell pango its fonts changed, and drop everything measured before.
    pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(fonts.pFontMap));
    pango_context_changed(fonts.pContexts[0]);
    pango_context_changed(fonts.pContexts[1]);
    fonts.knownFaces.clear();
    fonts.cellRatios.clear();
    ++fonts.nGeneration;
    ForgetTextLayouts();
    return nFaces;
}

HFONT CreateFontIndirectW(const LOGFONTW* pLogFont)
{
    if (pLogFont == nullptr) return nullptr;
    // The face name ends at its first NUL, or after LF_FACESIZE characters when there is none.
    std::u16string strFace(pLogFont->lfFaceName,
                           std::find(pLogFont->lfFaceName, pLogFont->lfFaceName + LF_FACESIZE, u'\0'));
    std::string strFamily = WideToUtf8(strFace);
    // An empty or unknown face falls back to the default family; each unknown face is reported
    // only the first time it is seen.
    if (strFamily.empty()) {
        strFamily = DEFAULT_FAMILY;
    } else if (!IsKnownFace(strFamily)) {
        if (Fonts().reportedFaces.insert(strFace).second) {
            NKDbgPrintfW(u"Font face \"%s\" not found; using the default face\r\n", strFace.c_str());
        }
        strFamily = DEFAULT_FAMILY;
    }
    // Only NONANTIALIASED_QUALITY turns antialiasing off; every other quality keeps it on.
    bool bAntialias = pLogFont->lfQuality != NONANTIALIASED_QUALITY;
    GdiFont* pFont = NewFont(strFamily, pLogFont->lfHeight, pLogFont->lfWeight, pLogFont->lfItalic != 0, bAntialias);
    pFont->m_bUnderline = pLogFont->lfUnderline != 0;
    pFont->m_bStrikeOut = pLogFont->lfStrikeOut != 0;
    pFont->m_strKey = FontKey(*pFont);
    return TrackObject(pFont);
}

bool GetFontResolvedFace(HFONT hFont, std::string* pstrFamily, std::string* pstrFile)
{
    // False for a dead handle or a handle that is not a font.
    if (!IsLiveObject(hFont) || hFont->m_kind != GdiKind::Font) return false;
    auto* pFont = static_cast<GdiFont*>(hFont);
    FontSystem& fonts = Fonts();
    // The face that draws a Hangul syllable in this font, found the way text
    // is drawn: by laying it out.
    PangoLayout* pLayout = pango_layout_new(fonts.pContexts[pFont->m_bAntialias ? 1 : 0]);
    pango_layout_set_font_description(pLayout, pFont->m_pDescription);
    pango_layout_set_text(pLayout, "\xea\xb0\x80", -1);
    PangoLayoutLine* pLine = pango_layout_get_line_readonly(pLayout, 0);
    PangoFont* pUsed = nullptr;
    // Only the first run's font is taken, and a line with no runs leaves pUsed null. pUsed is
    // borrowed from the layout and is not released.
    if (pLine != nullptr && pLine->runs != nullptr)
        pUsed = static_cast<PangoGlyphItem*>(pLine->runs->data)->item->analysis.font;
    bool bOk = false;
    if (pUsed != nullptr && PANGO_IS_FC_FONT(pUsed)) {
        FcPattern* pPattern = pango_fc_font_get_pattern(PANGO_FC_FONT(pUsed));
        FcChar8* pszFamily = nullptr;
        FcChar8* pszFile = nullptr;
        // Success needs both a family and a file; either output pointer may be null to skip it.
        if (FcPatternGetString(pPattern, FC_FAMILY, 0, &pszFamily) == FcResultMatch &&
            FcPatternGetString(pPattern, FC_FILE, 0, &pszFile) == FcResultMatch) {
            if (pstrFamily) *pstrFamily = reinterpret_cast<const char*>(pszFamily);
            if (pstrFile) *pstrFile = reinterpret_cast<const char*>(pszFile);
            bOk = true;
        }
    }
    g_object_unref(pLayout);
    return bOk;
}
