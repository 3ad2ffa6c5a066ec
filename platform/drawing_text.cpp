// Text: DrawTextW and GetTextExtentExPointW over pango, with the terminal's
// line breaking and a cache of laid-out texts so a repeated draw only paints.
#include <pango/pangocairo.h>

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/drawing_internal.h"

namespace {

// Enough for every text of the screens; when full the cache starts over.
constexpr std::size_t MAX_CACHED_TEXTS = 512;

// Text in UTF-8 with, for each UTF-16 unit of the source, where its
// character starts, and the characters the '&' prefix underlines.
struct PreparedText {
    // The text as drawn: prefix marks removed, surrogate pairs joined into one character, lone
    // surrogates replaced, and CR and LF dropped for a single line.
    std::string strUtf8;
    // One entry more than the source has units, so the entry at i + 1 exists for every unit i.
    std::vector<int> unitOffsets;     // byte offset per source unit, plus the end
    std::vector<int> underlineStarts; // byte offsets
};

// Standard UTF-8, one to four bytes by range; callers pass at most 0x10FFFF, because surrogates
// are joined or replaced before this is called.
void AppendUtf8(std::string& str, char32_t ch)
{
    if (ch < 0x80) {
        str += static_cast<char>(ch);
    } else if (ch < 0x800) {
        str += static_cast<char>(0xC0 | (ch >> 6));
        str += static_cast<char>(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        str += static_cast<char>(0xE0 | (ch >> 12));
        str += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        str += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
        str += static_cast<char>(0xF0 | (ch >> 18));
        str += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
        str += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        str += static_cast<char>(0x80 | (ch & 0x3F));
    }
}

// The '&' rule: a single '&' is dropped and underlines the character after
// it, "&&" draws one '&', a final '&' is dropped.
PreparedText PrepareText(std::u16string_view strText, bool bPrefix, bool bSingleLine)
{
    PreparedText prepared;
    prepared.unitOffsets.reserve(strText.size() + 1);
    bool bUnderlineNext = false;
    // Example: "&File" gives strUtf8 "File", unitOffsets {0,0,1,2,3,4} and underlineStarts {0};
    // the '&' unit maps to the offset of the letter it marks.
    for (std::size_t i = 0; i < strText.size(); ++i) {
        char32_t ch = strText[i];
        // The offset is pushed before any unit is skipped, so dropped units (a prefix '&', a
        // removed CR or LF) still get an entry and the vector stays aligned with the source.
        prepared.unitOffsets.push_back(static_cast<int>(prepared.strUtf8.size()));
        if (bPrefix && ch == u'&') {
            if (i + 1 < strText.size() && strText[i + 1] == u'&') {
                ++i;
                // The second '&' maps to the same offset; ch is still '&' and is appended below as
                // one character.
                prepared.unitOffsets.push_back(static_cast<int>(prepared.strUtf8.size()));
            } else {
                bUnderlineNext = true;
                continue;
            }
        } else if (ch >= 0xD800 && ch < 0xDC00 && i + 1 < strText.size() && strText[i + 1] >= 0xDC00 &&
                   strText[i + 1] < 0xE000) {
            // A high surrogate followed by a low one becomes one code point; the low unit is given
            // the pair's offset, so both halves map to one character.
            ch = 0x10000 + ((ch - 0xD800) << 10) + (strText[i + 1] - 0xDC00);
            ++i;
            prepared.unitOffsets.push_back(prepared.unitOffsets.back());
        } else if (ch >= 0xD800 && ch < 0xE000) {
            ch = 0xFFFD;
        }
        // A single line ignores line breaks rather than showing them.
        if (bSingleLine && (ch == u'\r' || ch == u'\n')) continue;
        // A pending underline survives a dropped CR or LF and lands on the next kept character; a
        // final '&' leaves it pending and nothing is underlined.
        if (bUnderlineNext) prepared.underlineStarts.push_back(static_cast<int>(prepared.strUtf8.size()));
        bUnderlineNext = false;
        AppendUtf8(prepared.strUtf8, ch);
    }
    prepared.unitOffsets.push_back(static_cast<int>(prepared.strUtf8.size()));
    return prepared;
}

// One drawn line: its layout, owned by the TextBlock that holds the line, and its logical size in
// pixels.
struct TextLine {
    PangoLayout* pLayout = nullptr;
    int nWidth = 0;
    int nHeight = 0;
};

// One laid-out text: its lines in order, and for measuring, the x where each
// byte's character ends (single-line texts only).
struct TextBlock {
    std::vector<TextLine> lines;
    // nWidth is the widest line and nHeight the sum of the line heights, both in pixels.
    int nWidth = 0;
    int nHeight = 0;
    // The block owns every line's layout and drops each reference here; blocks are held only
    // through a unique_ptr in the cache.
    ~TextBlock()
    {
        for (TextLine& line : lines) g_object_unref(line.pLayout);
    }
};

// A layout for bytes [nStart, nEnd) of strText; the caller owns the returned reference. Underline
// offsets are absolute bytes of strText: they are shifted into the range, and those outside it are
// skipped.
PangoLayout* NewLayout(const GdiFont& font, const std::string& strText, const std::vector<int>& underlines, int nStart,
                       int nEnd)
{
    PangoLayout* pLayout = pango_layout_new(FontContext(font.m_bAntialias));
    pango_layout_set_font_description(pLayout, font.m_pDescription);
    pango_layout_set_single_paragraph_mode(pLayout, TRUE);
    pango_layout_set_text(pLayout, strText.data() + nStart, nEnd - nStart);
    PangoAttrList* pAttrs = pango_attr_list_new();
    // The font-wide underline and strike-out keep the attribute's default range, which is the
    // whole text.
    if (font.m_bUnderline) pango_attr_list_insert(pAttrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (font.m_bStrikeOut) pango_attr_list_insert(pAttrs, pango_attr_strikethrough_new(TRUE));
    for (int nOffset : underlines) {
        if (nOffset < nStart || nOffset >= nEnd) continue;
        PangoAttribute* pAttr = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
        pAttr->start_index = static_cast<guint>(nOffset - nStart);
        // Each prefix underline covers exactly one UTF-8 character.
        pAttr->end_index = static_cast<guint>(g_utf8_next_char(strText.data() + nOffset) - strText.data() - nStart);
        pango_attr_list_insert(pAttrs, pAttr);
    }
    pango_layout_set_attributes(pLayout, pAttrs);
    // The layout keeps its own reference to the list.
    pango_attr_list_unref(pAttrs);
    return pLayout;
}

// Takes over the layout. The size is its logical extent (advance width and line height), not the
// inked bounds.
TextLine MeasureLine(PangoLayout* pLayout)
{
    PangoRectangle logical;
    pango_layout_get_pixel_extents(pLayout, nullptr, &logical);
    return TextLine{pLayout, logical.width, logical.height};
}

// Only space and tab end words; every other character, a non-breaking space included, belongs to
// the word.
bool IsBreakSpace(char ch) { return ch == ' ' || ch == '\t'; }

// Splits one paragraph into lines no wider than nMaxWidth: breaks at spaces,
// and splits a word between characters only when the word alone is wider
// than the line. Returns [start, end) byte ranges.
std::vector<std::pair<int, int>> BreakParagraph(const GdiFont& font, const std::string& strText, int nStart, int nEnd,
                                                int nMaxWidth)
{
    std::vector<std::pair<int, int>> lines;
    // An empty paragraph still yields one empty line, so blank lines keep their height.
    if (nStart == nEnd) {
        lines.emplace_back(nStart, nEnd);
        return lines;
    }
    // Measure the paragraph once as a single line: x of every character edge.
    PangoLayout* pLayout = NewLayout(font, strText, {}, nStart, nEnd);
    // edgeX holds the x, in pango units, where the character starting at each byte begins; the
    // entry for nEnd is the whole width. width(a, b) is therefore the advance from a to b as laid
    // out on one line.
    PangoLayoutLine* pLine = pango_layout_get_line_readonly(pLayout, 0);
    int nAttrs = 0;
    const PangoLogAttr* pAttrs = pango_layout_get_log_attrs_readonly(pLayout, &nAttrs);
    std::vector<int> edgeX(nEnd - nStart + 1, -1); // by byte, at character starts and the end
    std::vector<bool> cursor(nEnd - nStart + 1, false);
    // cursor is indexed by byte, but pango's log attributes are indexed by character, hence the
    // separate nChar counter.
    int nChar = 0;
    for (int nByte = nStart; nByte <= nEnd; ++nChar) {
        int nX = 0;
        if (nByte < nEnd)
            pango_layout_line_index_to_x(pLine, nByte - nStart, FALSE, &nX);
        else
            pango_layout_get_size(pLayout, &nX, nullptr);
        edgeX[nByte - nStart] = nX;
        cursor[nByte - nStart] = nChar < nAttrs && pAttrs[nChar].is_cursor_position;
        if (nByte == nEnd) break;
        nByte = static_cast<int>(g_utf8_next_char(strText.data() + nByte) - strText.data());
    }
    // The paragraph end is always a place to cut.
    cursor[nEnd - nStart] = true;
    g_object_unref(pLayout);

    // Widths are compared in pango units: a 100-pixel line allows 100 * PANGO_SCALE.
    const long nLimit = static_cast<long>(nMaxWidth) * PANGO_SCALE;
    auto width = [&](int a, int b) { return static_cast<long>(edgeX[b - nStart]) - edgeX[a - nStart]; };
    auto nextChar = [&](int b) { return static_cast<int>(g_utf8_next_char(strText.data() + b) - strText.data()); };

    // Example with 10-pixel characters and nMaxWidth 25: "ab cd" gives [0,2) and [3,5), because
    // "ab" is 20 wide but "ab cd" is 50; a lone "abcdef" is cut into [0,2), [2,4) and [4,6).
    int nPos = nStart;
    while (nPos < nEnd) {
        int nLineStart = nPos;
        int nFitEnd = -1;
        int nScan = nPos;
        int nSplit = -1;
        while (true) {
            // Each pass tries to add the next word. The width is measured from nLineStart, so the
            // spaces between words, and leading spaces on the paragraph's first line, count toward
            // it.
            int nWordStart = nScan;
            while (nWordStart < nEnd && IsBreakSpace(strText[nWordStart])) ++nWordStart;
            if (nWordStart == nEnd) break;
            int nWordEnd = nWordStart;
            while (nWordEnd < nEnd && !IsBreakSpace(strText[nWordEnd])) ++nWordEnd;
            if (width(nLineStart, nWordEnd) <= nLimit) {
                nFitEnd = nWordEnd;
                nScan = nWordEnd;
                continue;
            }
            if (nFitEnd < 0) {
                // The word alone is too wide: as many whole characters as fit,
                // at least one, so the text always moves on.
                int nCut = nextChar(nWordStart);
                while (nCut < nEnd && !cursor[nCut - nStart]) nCut = nextChar(nCut);
                for (int b = nCut; b < nWordEnd;) {
                    int nNext = nextChar(b);
                    while (nNext < nWordEnd && !cursor[nNext - nStart]) nNext = nextChar(nNext);
                    if (width(nLineStart, nNext) > nLimit) break;
                    nCut = nNext;
                    b = nNext;
                }
                // Cuts fall only on cursor positions, so a character made of several code points
                // is never divided between lines.
                nSplit = std::min(nCut, nWordEnd);
            }
            break;
        }
        // A split line resumes in the middle of the word, so there are no spaces to skip.
        if (nSplit >= 0) {
            lines.emplace_back(nLineStart, nSplit);
            nPos = nSplit;
            continue;
        }
        if (nFitEnd < 0) nFitEnd = nEnd; // only spaces were left
        lines.emplace_back(nLineStart, nFitEnd);
        // The spaces at the break belong to neither line: they are stepped over before the next
        // line starts.
        nPos = nFitEnd;
        while (nPos < nEnd && IsBreakSpace(strText[nPos])) ++nPos;
    }
    return lines;
}

// Turns the prepared text into byte ranges, one per drawn line, then lays out and measures each
// range with its '&' underlines.
std::unique_ptr<TextBlock> LayOut(const GdiFont& font, const PreparedText& prepared, UINT uFormat, int nWrapWidth)
{
    auto pBlock = std::make_unique<TextBlock>();
    const std::string& str = prepared.strUtf8;
    std::vector<std::pair<int, int>> ranges;
    int nLength = static_cast<int>(str.size());
    if (uFormat & DT_SINGLELINE) {
        ranges.emplace_back(0, nLength);
    } else {
        // Paragraphs end at CR LF, LF or CR.
        int nStart = 0;
        // The loop runs up to i == nLength so that the last paragraph is closed too; a text ending
        // in a line break therefore ends with an empty line, e.g. "a\n" gives [0,1) and [2,2).
        for (int i = 0; i <= nLength; ++i) {
            if (i < nLength && str[i] != '\r' && str[i] != '\n') continue;
            if (uFormat & DT_WORDBREAK) {
                auto lines = BreakParagraph(font, str, nStart, i, nWrapWidth);
                ranges.insert(ranges.end(), lines.begin(), lines.end());
            } else {
                ranges.emplace_back(nStart, i);
            }
            // CR LF counts as one break: the LF is skipped so that it does not close an extra
            // empty paragraph.
            if (i + 1 < nLength && str[i] == '\r' && str[i + 1] == '\n') ++i;
            nStart = i + 1;
        }
    }
    for (const auto& [nStart, nEnd] : ranges) {
        TextLine line = MeasureLine(NewLayout(font, str, prepared.underlineStarts, nStart, nEnd));
        pBlock->nWidth = std::max(pBlock->nWidth, line.nWidth);
        pBlock->nHeight += line.nHeight;
        pBlock->lines.push_back(line);
    }
    return pBlock;
}

// Laid-out texts by key; nGeneration is the font generation they were made under.
struct TextCache {
    unsigned nGeneration = 0;
    std::unordered_map<std::string, std::unique_ptr<TextBlock>> blocks;
};

TextCache& Cache()
{
    static TextCache cache;
    return cache;
}

// Returns a cached block, laying the text out on a miss. The reference lasts only until the cache
// is next cleared (a later call that finds it full or finds the fonts changed, or
// ForgetTextLayouts), so callers use it before laying out anything else.
const TextBlock& LaidOutText(const GdiFont& font, std::u16string_view strText, UINT uFormat, int nWrapWidth)
{
    // Only the flags that change the layout enter the key. Alignment, clipping and DT_CALCRECT
    // share one entry, and the wrap width counts only when wrapping, so unwrapped text is reused
    // across rectangle widths.
    uFormat &= DT_SINGLELINE | DT_WORDBREAK | DT_NOPREFIX;
    if (uFormat & DT_SINGLELINE) uFormat &= ~DT_WORDBREAK;
    if (!(uFormat & DT_WORDBREAK)) nWrapWidth = 0;
    // The key is the font key, the flags, the wrap width and the raw UTF-16 bytes of the text,
    // separated by 0x1F.
    std::string strKey = font.m_strKey;
    strKey += '\x1F';
    strKey += std::to_string(uFormat);
    strKey += '\x1F';
    strKey += std::to_string(nWrapWidth);
    strKey += '\x1F';
    strKey.append(reinterpret_cast<const char*>(strText.data()), strText.size() * sizeof(char16_t));

    TextCache& cache = Cache();
    // The check runs before the lookup: once 512 texts are held, the next call of any text starts
    // the cache over.
    if (cache.nGeneration != FontGeneration() || cache.blocks.size() >= MAX_CACHED_TEXTS) {
        cache.blocks.clear();
        cache.nGeneration = FontGeneration();
    }
    auto it = cache.blocks.find(strKey);
    if (it != cache.blocks.end()) return *it->second;
    PreparedText prepared = PrepareText(strText, !(uFormat & DT_NOPREFIX), uFormat & DT_SINGLELINE);
    auto pBlock = LayOut(font, prepared, uFormat, nWrapWidth);
    return *cache.blocks.emplace(std::move(strKey), std::move(pBlock)).first->second;
}

// A negative count means the text runs to its NUL; a null text is empty.
std::u16string_view TextView(const WCHAR* pszText, int cchText)
{
    if (pszText == nullptr) return {};
    std::size_t nLength = 0;
    if (cchText < 0) {
        while (pszText[nLength] != 0) ++nLength;
    } else {
        nLength = static_cast<std::size_t>(cchText);
    }
    return std::u16string_view(pszText, nLength);
}

// The COLORREF channels become an opaque source; alpha is always 1.
void SetSourceColor(cairo_t* pCairo, COLORREF color)
{
    cairo_set_source_rgb(pCairo, GetRValue(color) / 255.0, GetGValue(color) / 255.0, GetBValue(color) / 255.0);
}

} // namespace

void ForgetTextLayouts() { Cache().blocks.clear(); }

int DrawTextW(HDC hDC, const WCHAR* pszText, int cchText, RECT* pRect, UINT uFormat)
{
    if (!IsLiveDC(hDC) || pRect == nullptr || pszText == nullptr) return 0;
    // A context with no font selected draws in the default font.
    const GdiFont& font = hDC->m_pFont != nullptr ? *hDC->m_pFont : *DefaultFont();
    const RECT rc = *pRect;
    // The rectangle's width is the wrap width; it is ignored unless DT_WORDBREAK is set.
    const TextBlock& block = LaidOutText(font, TextView(pszText, cchText), uFormat, rc.right - rc.left);

    int nTop = rc.top;
    // Vertical placement applies only to single lines; multi-line text always starts at the top.
    // Example: a 30-pixel-high rectangle and 14-pixel text with DT_VCENTER give nTop = top + 8.
    if (uFormat & DT_SINGLELINE) {
        if (uFormat & DT_VCENTER)
            nTop = rc.top + (rc.bottom - rc.top - block.nHeight) / 2;
        else if (uFormat & DT_BOTTOM)
            nTop = rc.bottom - block.nHeight;
    }
    // DT_CALCRECT measures without drawing: right and bottom are set from the rectangle's top-left
    // to fit the text, ignoring vertical placement.
    if (uFormat & DT_CALCRECT) {
        pRect->right = rc.left + block.nWidth;
        pRect->bottom = rc.top + block.nHeight;
        return block.nHeight;
    }

    cairo_t* pCairo = BeginCairo(hDC);
    if (pCairo == nullptr) return 0;
    // The clip is undone by the restore in EndCairo, so it ends with this call.
    if (!(uFormat & DT_NOCLIP)) {
        cairo_rectangle(pCairo, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
        cairo_clip(pCairo);
    }
    int nY = nTop;
    for (const TextLine& line : block.lines) {
        int nX = rc.left;
        if (uFormat & DT_CENTER)
            nX = rc.left + (rc.right - rc.left - line.nWidth) / 2;
        else if (uFormat & DT_RIGHT)
            nX = rc.right - line.nWidth;
        // OPAQUE fills only each line's own extent with the background colour, not the whole
        // rectangle; an empty line fills nothing.
        if (hDC->m_nBkMode == OPAQUE && line.nWidth > 0) {
            SetSourceColor(pCairo, hDC->m_bkColor);
            cairo_rectangle(pCairo, nX, nY, line.nWidth, line.nHeight);
            cairo_fill(pCairo);
        }
        SetSourceColor(pCairo, hDC->m_textColor);
        cairo_move_to(pCairo, nX, nY);
        pango_cairo_show_layout(pCairo, line.pLayout);
        nY += line.nHeight;
    }
    EndCairo(hDC);
    // With vertical placement the result is the bottom of the text measured from the rectangle's
    // top; in the example above, 8 + 14 = 22.
    if ((uFormat & DT_SINGLELINE) && (uFormat & (DT_VCENTER | DT_BOTTOM))) return nTop - rc.top + block.nHeight;
    return block.nHeight;
}

BOOL GetTextExtentExPointW(HDC hDC, const WCHAR* pszText, int cchText, int nMaxExtent, int* pnFit, int* pnDx,
                           SIZE* pSize)
{
    // Unlike DrawTextW, the count must be given; a negative count is rejected.
    if (!IsLiveDC(hDC) || pszText == nullptr || cchText < 0) return FALSE;
    const GdiFont& font = hDC->m_pFont != nullptr ? *hDC->m_pFont : *DefaultFont();
    std::u16string_view strText(pszText, static_cast<std::size_t>(cchText));
    // Measured as one line with '&' drawn as it is; CR and LF are left out of the measure.
    const TextBlock& block = LaidOutText(font, strText, DT_SINGLELINE | DT_NOPREFIX, 0);
    if (pSize != nullptr) {
        pSize->cx = block.nWidth;
        pSize->cy = block.nHeight;
    }
    if (pnFit == nullptr && pnDx == nullptr) return TRUE;
    // Where each character ends, by source unit; both halves of a surrogate
    // pair end where the pair does.
    PreparedText prepared = PrepareText(strText, false, true);
    // The single-line block has exactly one line, built from this same preparation, so these byte
    // offsets index into its layout.
    PangoLayoutLine* pLine = pango_layout_get_line_readonly(block.lines.front().pLayout, 0);
    int nFit = 0;
    // For each unit, pnDx gets the pixel x where its character ends, counted from the text's
    // start. nFit counts the leading units that end within nMaxExtent and stops at the first one
    // that does not: ends of 7, 14 and 21 with nMaxExtent 15 give 2.
    for (int i = 0; i < cchText; ++i) {
        int nNext = i + 1;
        while (nNext < cchText && prepared.unitOffsets[nNext] == prepared.unitOffsets[i]) ++nNext;
        int nEndByte = prepared.unitOffsets[nNext];
        int nX = 0;
        // The end of the text has no character to ask pango about, so it takes the line's width.
        if (nEndByte >= static_cast<int>(prepared.strUtf8.size()))
            nX = block.nWidth * PANGO_SCALE;
        else
            pango_layout_line_index_to_x(pLine, nEndByte, FALSE, &nX);
        int nPixels = PANGO_PIXELS(nX);
        if (pnDx != nullptr) pnDx[i] = nPixels;
        if (nPixels <= nMaxExtent && nFit == i) nFit = i + 1;
    }
    if (pnFit != nullptr) *pnFit = nFit;
    return TRUE;
}
