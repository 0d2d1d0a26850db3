// The clipboard as an OLE data object.
#pragma once

#include <objidl.h>
#include <windows.h>

class COleDataObject {
public:
    COleDataObject() = default;
    ~COleDataObject() { Release(); }
    COleDataObject(const COleDataObject&) = delete;
    COleDataObject& operator=(const COleDataObject&) = delete;

    // FALSE unless COM has been started on this thread (by whoever: the program does not; under
    // Wine the input method starts it once a window of the thread has the focus).
    BOOL AttachClipboard();
    BOOL IsDataAvailable(CLIPFORMAT cfFormat, const FORMATETC* pFormat = NULL);
    // The data in the medium the format asks for; the caller releases it (ReleaseStgMedium).
    BOOL GetData(CLIPFORMAT cfFormat, STGMEDIUM* pMedium, const FORMATETC* pFormat = NULL);
    void Release();

private:
    static FORMATETC MakeFormat(CLIPFORMAT cfFormat, const FORMATETC* pFormat);
    IDataObject* m_pDataObject = NULL;
};
