// Growable array of CString.
#pragma once

#include "framework/Object.h"
#include "framework/String.h"

#include <vector>

// GetAt, SetAt, ElementAt and both index operators pass the index to the vector unchecked, so it
// must lie between 0 and GetUpperBound(). SetAtGrow is the one that extends the array to reach an
// index.
class CStringArray : public CObject {
    DECLARE_DYNAMIC(CStringArray)
public:
    CStringArray() = default;

    INT_PTR GetSize() const { return static_cast<INT_PTR>(m_items.size()); }
    INT_PTR GetCount() const { return GetSize(); }
    // An empty array gives -1, so a loop that runs up to and including this bound does nothing.
    INT_PTR GetUpperBound() const { return GetSize() - 1; }
    BOOL IsEmpty() const { return m_items.empty(); }

    const CString& GetAt(INT_PTR nIndex) const { return m_items[nIndex]; }
    void SetAt(INT_PTR nIndex, LPCWSTR newElement) { m_items[nIndex] = newElement; }
    // The reference lasts only until the vector reallocates or the element is removed.
    CString& ElementAt(INT_PTR nIndex) { return m_items[nIndex]; }
    const CString& operator[](INT_PTR nIndex) const { return m_items[nIndex]; }
    CString& operator[](INT_PTR nIndex) { return m_items[nIndex]; }

    INT_PTR Add(LPCWSTR newElement) {
        m_items.emplace_back(newElement);
        return GetUpperBound();
    }
    void SetAtGrow(INT_PTR nIndex, LPCWSTR newElement);
    void RemoveAll() { m_items.clear(); }
    // nGrowBy is accepted for compatibility; the storage grows on its own.
    void SetSize(INT_PTR nNewSize, INT_PTR nGrowBy = -1);
    void InsertAt(INT_PTR nIndex, LPCWSTR newElement, INT_PTR nCount = 1);
    void RemoveAt(INT_PTR nIndex, INT_PTR nCount = 1);

private:
    std::vector<CString> m_items;
};
