/*
 * Exercises the framework's run-time class records, its exception objects, the message box hook
 * and the critical section wrapper. Three small shape classes serve the first tests, two of them
 * creatable from their record and one not, so that kinship and creation can be checked apart. The
 * message box tests swap the real box for a function that writes into one global record, and their
 * fixture clears that record before a test and puts the earlier hook back after it. The lock test
 * asks a second thread, because the owner of a critical section can enter it again.
 */
#include "framework/Object.h"
#include "framework/CriticalSection.h"
#include "framework/Exception.h"
#include "framework/MessageBox.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class CShape : public CObject {
    DECLARE_DYNCREATE(CShape)
public:
    virtual int Corners() const { return 0; }
};
IMPLEMENT_DYNCREATE(CShape, CObject)

class CSquare : public CShape {
    DECLARE_DYNCREATE(CSquare)
public:
    int Corners() const override { return 4; }
};
IMPLEMENT_DYNCREATE(CSquare, CShape)

class CFixedShape : public CShape {
    // Gives the class a record for IsKindOf but no way to be created from it. The constructor
    // needs an argument, and creation from a record has none to pass.
    DECLARE_DYNAMIC(CFixedShape)
public:
    explicit CFixedShape(int) {}
};
IMPLEMENT_DYNAMIC(CFixedShape, CShape)

} // namespace

TEST(RuntimeClassTest, DescribesTheClass) {
    const CRuntimeClass* pClass = RUNTIME_CLASS(CSquare);
    EXPECT_STREQ("CSquare", pClass->m_lpszClassName);
    EXPECT_EQ(static_cast<int>(sizeof(CSquare)), pClass->m_nObjectSize);
    EXPECT_EQ(0xFFFFu, pClass->m_wSchema);
    EXPECT_EQ(RUNTIME_CLASS(CShape), pClass->m_pBaseClass);
    EXPECT_EQ(RUNTIME_CLASS(CObject), RUNTIME_CLASS(CShape)->m_pBaseClass);
    // CObject ends the chain, so a walk over m_pBaseClass stops at this null.
    EXPECT_EQ(nullptr, RUNTIME_CLASS(CObject)->m_pBaseClass);
}

TEST(RuntimeClassTest, IsKindOfFollowsTheBaseChain) {
    CSquare square;
    CShape shape;
    EXPECT_TRUE(square.IsKindOf(RUNTIME_CLASS(CSquare)));
    EXPECT_TRUE(square.IsKindOf(RUNTIME_CLASS(CShape)));
    EXPECT_TRUE(square.IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(shape.IsKindOf(RUNTIME_CLASS(CSquare)));
    // CFixedShape is a sibling: it shares CShape with the square but is not on the chain CSquare,
    // CShape, CObject.
    EXPECT_FALSE(square.IsKindOf(RUNTIME_CLASS(CFixedShape)));
    EXPECT_FALSE(square.IsKindOf(NULL));
    CFileException fileError;
    EXPECT_TRUE(fileError.IsKindOf(RUNTIME_CLASS(CException)));
    EXPECT_FALSE(fileError.IsKindOf(RUNTIME_CLASS(CMemoryException)));
}

TEST(RuntimeClassTest, CreateObjectMakesTheDynamicClass) {
    CObject* pObject = RUNTIME_CLASS(CSquare)->CreateObject();
    ASSERT_NE(nullptr, pObject);
    EXPECT_EQ(RUNTIME_CLASS(CSquare), pObject->GetRuntimeClass());
    // The record returns a plain CObject pointer. The answer 4 instead of CShape's 0 shows that a
    // whole CSquare was built.
    EXPECT_EQ(4, static_cast<CShape*>(pObject)->Corners());
    delete pObject;
    // Without a creation function in the record the answer is null, not an exception.
    EXPECT_EQ(nullptr, RUNTIME_CLASS(CFixedShape)->CreateObject());
    EXPECT_EQ(nullptr, RUNTIME_CLASS(CObject)->CreateObject());
}

namespace {

// Counts its destructions in an int that belongs to the test, so the count can still be read after
// the object is gone.
class CCountedException : public CException {
public:
    explicit CCountedException(int* pDestroyed, BOOL bAutoDelete = TRUE)
        : CException(bAutoDelete), m_pDestroyed(pDestroyed) {}
    ~CCountedException() override { ++*m_pDestroyed; }
    int* m_pDestroyed;
};

} // namespace

TEST(ExceptionTest, DeleteFreesOnlyAutoDeleteObjects) {
    int nDestroyed = 0;
    try {
        throw new CCountedException(&nDestroyed);
    } catch (CException* e) {
        e->Delete();
    }
    EXPECT_EQ(1, nDestroyed);

    // This one lives on the stack, so Delete must leave it alone and the count stays at 1. Its
    // destructor runs at the end of the test, after the last check.
    CCountedException shared(&nDestroyed, FALSE);
    shared.Delete();
    EXPECT_EQ(1, nDestroyed);
}

TEST(ExceptionTest, MemoryExceptionIsOneSharedObject) {
    std::vector<CException*> caught;
    for (int i = 0; i < 2; i++) {
        try {
            AfxThrowMemoryException();
        } catch (CException* e) {
            EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(CMemoryException)));
            caught.push_back(e);
            // Called as in any other handler. On the shared object it must free nothing, since the
            // next round throws the same address again.
            e->Delete();
        }
    }
    ASSERT_EQ(2u, caught.size());
    EXPECT_EQ(caught[0], caught[1]);
    WCHAR szText[64];
    EXPECT_TRUE(caught[1]->GetErrorMessage(szText, 64)); // still alive after Delete
}

TEST(ExceptionTest, FileExceptionCarriesCauseErrorAndName) {
    try {
        AfxThrowFileException(CFileException::accessDenied, ERROR_ACCESS_DENIED, L"C:\\x.tif");
    } catch (CFileException* e) {
        EXPECT_EQ(CFileException::accessDenied, e->m_cause);
        EXPECT_EQ(ERROR_ACCESS_DENIED, e->m_lOsError);
        EXPECT_STREQ(L"C:\\x.tif", e->m_strFileName);
        WCHAR szText[8];
        EXPECT_TRUE(e->GetErrorMessage(szText, 8));
        EXPECT_EQ(7, lstrlenW(szText)); // cut to the buffer with its terminator
        e->Delete();
    }
}

TEST(ExceptionTest, OsErrorsMapToCauses) {
    // The last pair, 12345, has no cause of its own and falls back to genericException. A failed
    // check prints the error number to tell the pairs apart.
    struct {
        LONG error;
        int cause;
    } cases[] = {
        {ERROR_FILE_NOT_FOUND, CFileException::fileNotFound},
        {ERROR_PATH_NOT_FOUND, CFileException::badPath},
        {ERROR_ACCESS_DENIED, CFileException::accessDenied},
        {ERROR_SHARING_VIOLATION, CFileException::sharingViolation},
        {ERROR_LOCK_VIOLATION, CFileException::lockViolation},
        {ERROR_DISK_FULL, CFileException::diskFull},
        {ERROR_HANDLE_EOF, CFileException::endOfFile},
        {ERROR_INVALID_HANDLE, CFileException::invalidFile},
        {ERROR_NEGATIVE_SEEK, CFileException::badSeek},
        {12345, CFileException::genericException},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.cause, CFileException::OsErrorToException(c.error)) << c.error;
}

namespace {

struct CapturedBox {
    CString text;
    CString caption;
    UINT type = 0;
    int count = 0;
};
// Global because the hook is a plain function pointer with no argument for a test's own data.
CapturedBox g_box;

int CaptureBox(HWND, LPCWSTR text, LPCWSTR caption, UINT type) {
    g_box.text = text;
    g_box.caption = caption;
    g_box.type = type;
    g_box.count++;
    return IDYES;
}

class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Cleared before the hook is set, so count starts at 0 for the test and a value of 1 means
        // exactly one box.
        g_box = CapturedBox();
        m_pfnPrevious = AfxSetMessageBoxHook(CaptureBox);
    }
    void TearDown() override { AfxSetMessageBoxHook(m_pfnPrevious); }
    AfxMessageBoxHook m_pfnPrevious = NULL;
};

} // namespace

TEST_F(MessageBoxTest, CaptionIsTheProgramNameWithoutFolderOrExtension) {
    EXPECT_STREQ(L"framework_tests", AfxGetAppTitle());
    EXPECT_EQ(IDYES, AfxMessageBox(L"问题？", MB_YESNO | MB_ICONEXCLAMATION));
    EXPECT_EQ(1, g_box.count);
    EXPECT_STREQ(L"问题？", g_box.text);
    EXPECT_STREQ(L"framework_tests", g_box.caption);
    EXPECT_EQ(static_cast<UINT>(MB_YESNO | MB_ICONEXCLAMATION), g_box.type);
}

TEST_F(MessageBoxTest, ReportErrorShowsTheDescription) {
    // The system error is -1 here, so the description has to come from the cause. A Find result of
    // 0 below means that the text starts with the file name and a line break.
    CFileException error(CFileException::diskFull, -1, L"D:\\out.tif");
    error.ReportError(MB_ICONSTOP);
    EXPECT_EQ(1, g_box.count);
    EXPECT_EQ(0, g_box.text.Find(L"D:\\out.tif\n"));
    EXPECT_NE(-1, g_box.text.Find(L"disk is full"));
    EXPECT_EQ(static_cast<UINT>(MB_ICONSTOP), g_box.type);

    // An exception without a description of its own still gives a box, with a fixed text. It
    // overwrites the text of the first box in g_box.
    CException plain;
    plain.ReportError();
    EXPECT_STREQ(L"No error message is available.", g_box.text);
}

TEST(CriticalSectionTest, SingleLockReleasesAtScopeEnd) {
    CCriticalSection cs;
    // Tells whether another thread is shut out. The thread's exit code carries the answer: 1 when
    // it could not enter, 0 when it could.
    auto lockedElsewhere = [&cs]() {
        HANDLE hThread = CreateThread(
            NULL, 0,
            [](LPVOID p) -> DWORD {
                CRITICAL_SECTION* pSect = *static_cast<CCriticalSection*>(p);
                if (!TryEnterCriticalSection(pSect))
                    return 1;
                // A successful try has to be undone by the same thread, or the section would stay
                // owned after the thread ends.
                LeaveCriticalSection(pSect);
                return 0;
            },
            &cs, 0, NULL);
        // The exit code is final only once the thread has ended, and the thread uses cs through a
        // pointer until then.
        WaitForSingleObject(hThread, INFINITE);
        DWORD code = 0;
        GetExitCodeThread(hThread, &code);
        CloseHandle(hThread);
        return code == 1;
    };
    {
        CSingleLock lock(&cs, TRUE);
        EXPECT_TRUE(lock.IsLocked());
        EXPECT_TRUE(lockedElsewhere());
    }
    EXPECT_FALSE(lockedElsewhere());
}
