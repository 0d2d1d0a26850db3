// Critical section and a scoped lock over it.
#pragma once

#include <windows.h>

// Wraps a Win32 critical section that lives exactly as long as its object, and adds a scoped
// holder that tracks in m_bAcquired whether it has entered. The holder enters at most once however
// often Lock is called, and its destructor leaves only what it still holds, so the
// CCriticalSection must outlive it.
class CCriticalSection {
public:
    CCriticalSection() { InitializeCriticalSection(&m_sect); }
    ~CCriticalSection() { DeleteCriticalSection(&m_sect); }
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    BOOL Lock() {
        EnterCriticalSection(&m_sect);
        return TRUE;
    }
    BOOL Unlock() {
        LeaveCriticalSection(&m_sect);
        return TRUE;
    }

    operator CRITICAL_SECTION*() { return &m_sect; }

private:
    CRITICAL_SECTION m_sect;
};

// Holds the lock until Unlock or the end of the scope.
class CSingleLock {
public:
    explicit CSingleLock(CCriticalSection* pObject, BOOL bInitialLock = FALSE) : m_pObject(pObject) {
        if (bInitialLock)
            Lock();
    }
    ~CSingleLock() { Unlock(); }
    CSingleLock(const CSingleLock&) = delete;
    CSingleLock& operator=(const CSingleLock&) = delete;

    BOOL Lock() {
        if (!m_bAcquired)
            m_bAcquired = m_pObject->Lock();
        return m_bAcquired;
    }
    BOOL Unlock() {
        // Unlock of the section returns TRUE, so the negation clears the flag and a second call
        // does not leave the section again.
        if (m_bAcquired)
            m_bAcquired = !m_pObject->Unlock();
        return !m_bAcquired;
    }
    BOOL IsLocked() const { return m_bAcquired; }

private:
    CCriticalSection* m_pObject;
    BOOL m_bAcquired = FALSE;
};
