// Lists a folder's files (no sub-folders) whose extension is in a pattern such as
// "*.tif;*.tiff", calling OnFile for each in the platform's enumeration order.
#pragma once

#include "framework/Object.h"
#include "framework/String.h"
#include "framework/StringArray.h"

class CSrchDir : public CObject {
    DECLARE_DYNCREATE(CSrchDir)
public:
    CSrchDir() = default;
    ~CSrchDir() override = default;

    // Splits the pattern at spaces, semicolons and asterisks into the extension list.
    virtual void Init(LPCWSTR lpszPattern);
    virtual void OnFile(LPCWSTR lpszPath, const WIN32_FIND_DATAW& findData);

    void Search(LPCWSTR lpszFolder);
    // TRUE when the name's extension (from its last dot) equals an entry, ignoring case.
    BOOL MatchesExtension(LPCWSTR lpszName) const;

    CStringArray m_arExt;
};

class CFileCounter : public CSrchDir {
public:
    int Count(LPCWSTR lpszFolder, LPCWSTR lpszPattern);
    void OnFile(LPCWSTR lpszPath, const WIN32_FIND_DATAW& findData) override;

    int m_nCount = 0;
};

// Stores the bare names of the first nCount matches into the caller's array.
class CFileCollector : public CSrchDir {
public:
    void Collect(LPCWSTR lpszFolder, LPCWSTR lpszPattern, CString* pNames, int nCount);
    void OnFile(LPCWSTR lpszPath, const WIN32_FIND_DATAW& findData) override;

    CString* m_pNext = NULL;
    int m_nRoom = 0;
};
