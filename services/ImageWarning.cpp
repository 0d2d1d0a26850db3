/*
 * Keeps one damage code for the whole process under a lock, so that testing for a held code and
 * storing a new one are a single step.
 */
#include "services/ImageWarning.h"

#include "services/InitOrder.h"

CWarnCode g_WarnCode VARNOLT_INIT_WARNING_REGISTER;

void CWarnCode::Set(int nCode) {
    CSingleLock lock(&m_cs, TRUE);
    if (nCode == IMAGE_WARNING_NONE || m_nCode == IMAGE_WARNING_NONE)
        m_nCode = nCode;
}

int CWarnCode::Get() {
    CSingleLock lock(&m_cs, TRUE);
    return m_nCode;
}

void ResetImageWarning() {
    g_WarnCode.Reset();
}

void SetImageWarning(int nCode) {
    g_WarnCode.Set(nCode);
}

int GetImageWarning() {
    return g_WarnCode.Get();
}
