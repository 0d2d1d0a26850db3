/*
 * Out-of-line edits of the string array, each done by resizing, inserting into or erasing from its
 * vector.
 */
#include "framework/StringArray.h"

IMPLEMENT_DYNAMIC(CStringArray, CObject)

void CStringArray::SetAtGrow(INT_PTR nIndex, LPCWSTR newElement) {
    if (nIndex >= GetSize())
        m_items.resize(nIndex + 1);
    m_items[nIndex] = newElement;
}

void CStringArray::SetSize(INT_PTR nNewSize, INT_PTR /*nGrowBy*/) {
    m_items.resize(nNewSize < 0 ? 0 : nNewSize);
}

void CStringArray::InsertAt(INT_PTR nIndex, LPCWSTR newElement, INT_PTR nCount) {
    if (nCount <= 0)
        return;
    // Pads with empty strings first: inserting at 5 into 2 elements leaves 2 to 4 empty.
    if (nIndex > GetSize())
        m_items.resize(nIndex);
    m_items.insert(m_items.begin() + nIndex, nCount, CString(newElement));
}

void CStringArray::RemoveAt(INT_PTR nIndex, INT_PTR nCount) {
    if (nIndex < 0 || nCount <= 0 || nIndex >= GetSize())
        return;
    // Clamps to the tail: removing 10 from index 3 of 5 erases 3 and 4.
    INT_PTR nEnd = nIndex + nCount > GetSize() ? GetSize() : nIndex + nCount;
    m_items.erase(m_items.begin() + nIndex, m_items.begin() + nEnd);
}
