/*
 * Locates the font block of a dialog template, then either decodes it or builds a copy with
 * another font. ReadLayout walks the variable-length header with bounds checks and records offsets
 * that both public functions rely on. The copy joins the bytes before nFontOffset, a new font
 * block and the items from nItemsOffset, and leaves the source untouched.
 */
#include "framework/DialogTemplate.h"

#include <cstring>
#include <vector>

namespace {

// Where the parts of a template's header lie.
struct TemplateLayout {
    bool bExtended = false;
    size_t nStyleOffset = 0;
    DWORD dwStyle = 0;
    size_t nFontOffset = 0;  // after the title
    size_t nItemsOffset = 0; // the first item (DWORD-aligned)
    bool bHasFont = false;
};

// Reads within a buffer it does not own. Word copies bytes, so a position needs no alignment.
class WordReader {
public:
    WordReader(const BYTE* pData, size_t nSize) : m_pData(pData), m_nSize(nSize) {}
    bool Word(size_t nPos, WORD* pWord) const {
        if (nPos + sizeof(WORD) > m_nSize)
            return false;
        std::memcpy(pWord, m_pData + nPos, sizeof(WORD));
        return true;
    }
    // Skips a name or ordinal field (menu, class) or a string (title, face); false past the end.
    bool SkipField(size_t* pPos, bool bOrdinalAllowed) const {
        WORD w;
        if (!Word(*pPos, &w))
            return false;
        // 0xFFFF announces an ordinal in the next word, so the field takes 4 bytes and has no
        // terminator.
        if (bOrdinalAllowed && w == 0xFFFF) {
            *pPos += 2 * sizeof(WORD);
            return *pPos <= m_nSize;
        }
        // Advances up to the zero word, which is then skipped too; an empty field is that word
        // alone, 2 bytes.
        while (w != 0) {
            *pPos += sizeof(WORD);
            if (!Word(*pPos, &w))
                return false;
        }
        *pPos += sizeof(WORD);
        return true;
    }

private:
    const BYTE* m_pData;
    size_t m_nSize;
};

bool ReadLayout(const BYTE* pData, size_t nSize, TemplateLayout* pLayout) {
    WordReader reader(pData, nSize);
    WORD wVersion, wSignature;
    if (!reader.Word(0, &wVersion) || !reader.Word(2, &wSignature))
        return false;
    // A plain template has its style in these four bytes, so both values must match before the
    // extended layout is assumed.
    pLayout->bExtended = wVersion == 1 && wSignature == 0xFFFF;
    // Extended: version, signature, help id, ex style, style, count, x, y, cx, cy.
    // Plain: style, ex style, count, x, y, cx, cy.
    pLayout->nStyleOffset = pLayout->bExtended ? 12 : 0;
    // Fixed part: 4 + 4 + 5 * 2 = 18 bytes when plain, 2 + 2 + 4 + 4 + 4 + 5 * 2 = 26 when
    // extended.
    size_t nPos = pLayout->bExtended ? 26 : 18;
    if (nPos > nSize)
        return false;
    std::memcpy(&pLayout->dwStyle, pData + pLayout->nStyleOffset, sizeof(DWORD));
    // Menu, class and title, in that order; the first two may be ordinals.
    if (!reader.SkipField(&nPos, true) || !reader.SkipField(&nPos, true) || !reader.SkipField(&nPos, false))
        return false;
    pLayout->nFontOffset = nPos;
    pLayout->bHasFont = (pLayout->dwStyle & DS_SETFONT) != 0;
    if (pLayout->bHasFont) {
        // Steps over the point size (2 bytes), and in the extended layout also weight, italic and
        // character set (6 in all), to reach the face name.
        nPos += pLayout->bExtended ? 6 : 2;
        if (!reader.SkipField(&nPos, false))
            return false;
    }
    pLayout->nItemsOffset = (nPos + 3) & ~static_cast<size_t>(3);
    // A template without items may end unpadded: a header of 46 bytes rounds up to 48, past the
    // end, yet is accepted.
    return pLayout->nItemsOffset <= nSize || nPos == nSize;
}

void AppendWord(std::vector<BYTE>& out, WORD w) {
    out.push_back(static_cast<BYTE>(w & 0xFF));
    out.push_back(static_cast<BYTE>(w >> 8));
}

} // namespace

BOOL AfxGetDialogTemplateFont(const void* pTemplate, DWORD nSize, DialogTemplateFont* pFont) {
    const BYTE* pData = static_cast<const BYTE*>(pTemplate);
    TemplateLayout layout;
    if (pData == NULL || !ReadLayout(pData, nSize, &layout) || !layout.bHasFont)
        return FALSE;
    size_t nPos = layout.nFontOffset;
    // ReadLayout has already walked past the face name, so these fixed fields lie inside the
    // buffer.
    std::memcpy(&pFont->wPointSize, pData + nPos, sizeof(WORD));
    nPos += sizeof(WORD);
    // A plain template stores only size and face; the other fields of pFont keep the caller's
    // values.
    if (layout.bExtended) {
        std::memcpy(&pFont->wWeight, pData + nPos, sizeof(WORD));
        pFont->bItalic = pData[nPos + 2];
        pFont->bCharSet = pData[nPos + 3];
        nPos += 4;
    }
    pFont->face.Empty();
    for (WORD w; WordReader(pData, nSize).Word(nPos, &w) && w != 0; nPos += sizeof(WORD))
        pFont->face += static_cast<wchar_t>(w);
    return TRUE;
}

HGLOBAL AfxCopyDialogTemplateWithFont(const void* pTemplate, DWORD nSize, LPCWSTR lpszFace, WORD wPointSize) {
    const BYTE* pData = static_cast<const BYTE*>(pTemplate);
    TemplateLayout layout;
    if (pData == NULL || !ReadLayout(pData, nSize, &layout))
        return NULL;

    std::vector<BYTE> out(pData, pData + layout.nFontOffset);
    // Without this bit the dialog manager would take the added font block for items when the
    // source declared no font.
    DWORD dwStyle = layout.dwStyle | DS_SETFONT;
    std::memcpy(out.data() + layout.nStyleOffset, &dwStyle, sizeof(DWORD));
    AppendWord(out, wPointSize);
    if (layout.bExtended) {
        AppendWord(out, FW_NORMAL);
        out.push_back(0);               // not italic
        out.push_back(DEFAULT_CHARSET); // character set
    }
    for (LPCWSTR p = lpszFace; *p != L'\0'; ++p)
        AppendWord(out, static_cast<WORD>(*p));
    AppendWord(out, 0);
    // Items must start on a DWORD boundary. With 40 bytes up to the title, "Arial" in the extended
    // layout adds 6 + 12, giving 58, which is padded to 60.
    while (out.size() % 4 != 0)
        out.push_back(0);
    if (layout.nItemsOffset < nSize)
        out.insert(out.end(), pData + layout.nItemsOffset, pData + nSize);

    // With GMEM_FIXED the handle is the address itself, so it is used without GlobalLock.
    HGLOBAL hCopy = ::GlobalAlloc(GMEM_FIXED, out.size());
    if (hCopy != NULL)
        std::memcpy(hCopy, out.data(), out.size());
    return hCopy;
}
