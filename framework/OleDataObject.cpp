/*
 * Holds one reference to the clipboard's data object, taken by AttachClipboard and dropped by
 * Release. Until an attach succeeds, the queries answer FALSE.
 */
#include "framework/OleDataObject.h"

#include <objbase.h>
#include <ole2.h>

BOOL COleDataObject::AttachClipboard() {
    // The old reference goes first, since the pointer is overwritten below.
    Release();
    // Windows refuses the clipboard's data object to a thread where nothing started OLE; Wine's
    // OleGetClipboard does not check, so the check is made here, for both alike.
    APTTYPE type;
    APTTYPEQUALIFIER qualifier;
    if (FAILED(::CoGetApartmentType(&type, &qualifier)))
        return FALSE;
    if (FAILED(::OleGetClipboard(&m_pDataObject))) {
        m_pDataObject = NULL;
        return FALSE;
    }
    return m_pDataObject != NULL;
}

FORMATETC COleDataObject::MakeFormat(CLIPFORMAT cfFormat, const FORMATETC* pFormat) {
    // A caller's own format replaces cfFormat entirely; otherwise the request is for the whole
    // content in global memory.
    if (pFormat != NULL)
        return *pFormat;
    FORMATETC format = {cfFormat, NULL, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    return format;
}

BOOL COleDataObject::IsDataAvailable(CLIPFORMAT cfFormat, const FORMATETC* pFormat) {
    if (m_pDataObject == NULL)
        return FALSE;
    FORMATETC format = MakeFormat(cfFormat, pFormat);
    // S_FALSE also passes SUCCEEDED, so only S_OK counts as a yes.
    return m_pDataObject->QueryGetData(&format) == S_OK;
}

BOOL COleDataObject::GetData(CLIPFORMAT cfFormat, STGMEDIUM* pMedium, const FORMATETC* pFormat) {
    if (m_pDataObject == NULL)
        return FALSE;
    FORMATETC format = MakeFormat(cfFormat, pFormat);
    *pMedium = STGMEDIUM();
    if (FAILED(m_pDataObject->GetData(&format, pMedium)))
        return FALSE;
    // tymed is a bit mask. A medium of a kind not requested is released here, so the caller has
    // something to free only after TRUE.
    if ((pMedium->tymed & format.tymed) == 0) {
        ::ReleaseStgMedium(pMedium);
        return FALSE;
    }
    return TRUE;
}

void COleDataObject::Release() {
    if (m_pDataObject != NULL) {
        m_pDataObject->Release();
        m_pDataObject = NULL;
    }
}
