// Register of the first image-damage warning since the last reset. Decoders raise it while they
// work around damage; the merge page clears it before each input file and reads it after.
#pragma once

#include "framework/CriticalSection.h"

enum ImageWarningCode {
    IMAGE_WARNING_NONE = 0,
    IMAGE_WARNING_CORRUPT_JPEG = 2, // reserved for a JPEG decoder's "Corrupt ..." warning
    IMAGE_WARNING_DAMAGED_DATA = 5
};

class CWarnCode {
public:
    CWarnCode() : m_nCode(IMAGE_WARNING_NONE) {}
    virtual ~CWarnCode() = default;

    // 0 clears; any other code is kept only while none is held, so the first one wins.
    void Set(int nCode);
    void Reset() { Set(IMAGE_WARNING_NONE); }
    int Get();

    CCriticalSection m_cs;
    int m_nCode;
};

extern CWarnCode g_WarnCode;

void ResetImageWarning();
void SetImageWarning(int nCode);
int GetImageWarning();
