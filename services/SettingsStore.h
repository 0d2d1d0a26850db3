// The nine integer settings of the pages, kept in the section "ParaBlock" of the INI file beside
// the executable. Values are read once; a value is written back only when it changes.
#pragma once

#include "framework/CriticalSection.h"
#include "framework/Object.h"

// The enumerator names are the INI keys.
enum ParaIndex {
    PARA_MERGE_SORT = 0,
    PARA_MERGE_LIMIT_PAGE = 1,
    PARA_MERGE_LIMIT_PAGE_N = 2,
    PARA_MERGE_ADD_JPG = 3,
    PARA_MERGE_ADD_BMP = 4,
    PARA_MERGE_ADD_PNG = 5,
    PARA_MERGE_ADD_GIF = 6,
    PARA_SPLIT_DIGITS = 7,
    PARA_SPLIT_JPG2JPG = 8,
    PARA_COUNT = 9
};

class CParaBlock : public CObject {
    DECLARE_DYNCREATE(CParaBlock)
public:
    CParaBlock();
    ~CParaBlock() override = default;

    // Keeps the path pointer, not a copy.
    void SetFile(LPCWSTR lpszSection, LPCWSTR lpszIniFile);
    void Read();
    // -1 when absent.
    int GetValue(int nIndex);
    // FALSE when the value is already stored; otherwise stores it, writes it to the file when
    // bWrite is set, and returns TRUE.
    BOOL SetValue(int nIndex, int nValue, BOOL bWrite);
    void Reset();

    int m_nValues[PARA_COUNT];
    WCHAR m_szSection[64];
    LPCWSTR m_pszIniFile;
    CCriticalSection m_cs;
};

extern CParaBlock g_ParaBlock;
extern WCHAR g_szIniPath[MAX_PATH];

// The INI path for a program file: its extension replaced by ".ini". FALSE, and an empty result,
// when it would not fit MAX_PATH.
BOOL MakeIniPath(LPCWSTR lpszExePath, LPWSTR lpszIniPath /* MAX_PATH */);

// Fills g_szIniPath from this executable and reads every setting from it.
void InitSettings();
// An absent setting adopts *pValue (in memory only); a present one is given in *pValue, clamped
// to nLow..nHigh unless the two are equal.
void GetSetting(int* pValue, int nIndex, int nLow, int nHigh);
BOOL SetSetting(int nValue, int nIndex);
