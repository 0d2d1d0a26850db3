/*
 * Exercises CFile on real files in a temporary folder and CMemFile on buffers in memory, checking
 * returned counts and positions together with the bytes that end up stored. Failures come in two
 * forms: Open returns FALSE and fills an exception object passed to it, while the opening
 * constructor, Write and Seek throw a pointer that the catcher has to release with Delete. The
 * memory tests turn on who owns the buffer: memory the file allocated itself passes to the caller
 * on Detach, while an attached buffer stays the caller's throughout.
 */
#include "framework/File.h"
#include "framework/MemFile.h"
#include "tests/framework/TempFolder.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

class CFileTest : public ::testing::Test {
protected:
    // Has to stand before m_path, whose initializer uses it; members are initialized in the order
    // they are declared.
    TempFolder m_folder;
    // Only a name: no file exists there until a test creates one.
    std::wstring m_path = m_folder.Path(L"data.bin");
};

TEST_F(CFileTest, WritesReadsSeeksAndReportsLength) {
    CFile file;
    ASSERT_TRUE(file.Open(m_path.c_str(), CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive));
    file.Write("hello world", 11);
    EXPECT_EQ(11u, file.GetLength());
    EXPECT_EQ(11u, file.GetPosition());
    EXPECT_EQ(6, file.Seek(6, CFile::begin));
    char buffer[16] = {};
    // Asks for 16 bytes and gets the 5 left after offset 6. The zeroed buffer supplies the
    // terminator that the string comparison needs.
    EXPECT_EQ(5u, file.Read(buffer, sizeof(buffer)));
    EXPECT_STREQ("world", buffer);
    EXPECT_EQ(0u, file.Read(buffer, sizeof(buffer)));
    // Two before the end of 11 bytes is 9; Seek returns the new position counted from the start.
    EXPECT_EQ(9, file.Seek(-2, CFile::end));
    EXPECT_EQ(0, file.SeekToBegin());
    EXPECT_EQ(11, file.SeekToEnd());
    // The file was opened for exclusive use, so it has to be closed before the helper can read it
    // back.
    file.Close();
    EXPECT_EQ("hello world", TempFolder::ReadBytes(m_path));
}

TEST_F(CFileTest, CreateTruncatesUnlessNoTruncate) {
    ASSERT_TRUE(TempFolder::WriteBytes(m_path, "old content"));
    {
        // The inner scopes let each file's destructor close it before the next open.
        CFile file;
        ASSERT_TRUE(file.Open(m_path.c_str(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite));
        EXPECT_EQ(11u, file.GetLength());
    }
    {
        CFile file;
        ASSERT_TRUE(file.Open(m_path.c_str(), CFile::modeCreate | CFile::modeWrite));
        EXPECT_EQ(0u, file.GetLength());
    }
    EXPECT_EQ("", TempFolder::ReadBytes(m_path));
}

TEST_F(CFileTest, OpenOfMissingFileFailsWithCause) {
    CFile file;
    CFileException error;
    EXPECT_FALSE(file.Open(m_path.c_str(), CFile::modeRead, &error));
    EXPECT_EQ(CFileException::fileNotFound, error.m_cause);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, error.m_lOsError);
    EXPECT_STREQ(m_path.c_str(), error.m_strFileName);
    // Here the folder is missing and not just the file, which gives a different cause. The same
    // exception object serves again, so each failure has to overwrite the previous cause.
    EXPECT_FALSE(file.Open(m_folder.Path(L"no\\such.bin").c_str(), CFile::modeRead, &error));
    EXPECT_EQ(CFileException::badPath, error.m_cause);
    EXPECT_FALSE(file.Open(L"", CFile::modeRead, &error));
    // After failed opens the member holds the invalid handle, so it can be used to tell whether a
    // file is open.
    EXPECT_EQ(INVALID_HANDLE_VALUE, file.m_hFile);
}

TEST_F(CFileTest, ThrowingConstructorAndFailedWriteThrowFileExceptions) {
    int cause = -1;
    try {
        // Nothing has been written to the path yet, so the constructor fails, and having no return
        // value it can report this only by throwing.
        CFile file(m_path.c_str(), CFile::modeRead);
    } catch (CFileException* e) {
        cause = e->m_cause;
        e->Delete();
    }
    EXPECT_EQ(CFileException::fileNotFound, cause);

    ASSERT_TRUE(TempFolder::WriteBytes(m_path, "x"));
    // Opening succeeds because the file now exists, but read access alone makes the later write
    // fail.
    CFile file(m_path.c_str(), CFile::modeRead | CFile::shareDenyNone);
    // Reset so that the cause left by the first half cannot stand in for an exception that was
    // never thrown.
    cause = -1;
    try {
        file.Write("y", 1);
    } catch (CFileException* e) {
        cause = e->m_cause;
        e->Delete();
    }
    EXPECT_EQ(CFileException::accessDenied, cause);
}

TEST_F(CFileTest, GetFilePathIsTheFullPath) {
    CFile file;
    ASSERT_TRUE(file.Open(m_path.c_str(), CFile::modeCreate | CFile::modeWrite));
    // Compared without regard to case, as Windows paths do not distinguish it.
    EXPECT_EQ(0, file.GetFilePath().CompareNoCase(m_path.c_str()));
    file.Close();
    // Closing also forgets the path, so a caller that needs it afterwards has to copy it first.
    EXPECT_TRUE(file.GetFilePath().IsEmpty());
    file.Close(); // closing twice is harmless
}

// A second open of the same file succeeds only when each side's sharing admits the other's access.
TEST_F(CFileTest, ShareModesDecideWhetherASecondOpenSucceeds) {
    struct {
        UINT first;
        UINT second;
        bool opens;
    } cases[] = {
        {CFile::modeRead | CFile::shareDenyNone, CFile::modeWrite | CFile::shareDenyNone, true},
        {CFile::modeRead | CFile::shareDenyNone, CFile::modeRead | CFile::shareDenyNone, true},
        {CFile::modeRead | CFile::shareDenyWrite, CFile::modeRead | CFile::shareDenyNone, true},
        {CFile::modeRead | CFile::shareDenyWrite, CFile::modeWrite | CFile::shareDenyNone, false},
        {CFile::modeRead | CFile::shareDenyRead, CFile::modeRead | CFile::shareDenyNone, false},
        {CFile::modeRead | CFile::shareDenyRead, CFile::modeWrite | CFile::shareDenyNone, true},
        {CFile::modeRead | CFile::shareExclusive, CFile::modeRead | CFile::shareDenyNone, false},
        {CFile::modeWrite | CFile::shareDenyWrite, CFile::modeRead | CFile::shareDenyNone, true},
        {CFile::modeWrite | CFile::shareDenyWrite, CFile::modeWrite | CFile::shareDenyNone, false},
        {CFile::modeRead | CFile::shareDenyNone, CFile::modeRead | CFile::shareDenyRead, false},
        {CFile::modeWrite | CFile::shareDenyNone, CFile::modeRead | CFile::shareDenyWrite, false},
    };
    // No row asks for creation, so the file has to exist beforehand.
    ASSERT_TRUE(TempFolder::WriteBytes(m_path, "shared"));
    int nCase = 0;
    for (const auto& c : cases) {
        CFile first;
        ASSERT_TRUE(first.Open(m_path.c_str(), c.first)) << nCase;
        // Both files live only for one round; a handle kept from an earlier row would change the
        // outcome of the next. The check works both ways: a first reader that denies nothing still
        // blocks a second open that denies reading, because the first is already reading.
        CFile second;
        CFileException error;
        EXPECT_EQ(c.opens, second.Open(m_path.c_str(), c.second, &error) != FALSE) << "case " << nCase;
        if (!c.opens) {
            EXPECT_EQ(CFileException::sharingViolation, error.m_cause) << "case " << nCase;
        }
        // Counts from zero and names the row in a failure message.
        nCase++;
    }
}

TEST(CMemFileTest, GrowsItsOwnBuffer) {
    CMemFile file(4);
    // Six bytes exceed a single growth step of 4, so the buffer has to grow further within one
    // write.
    file.Write("abcdef", 6);
    EXPECT_EQ(6u, file.GetLength());
    file.SeekToBegin();
    char buffer[8] = {};
    EXPECT_EQ(6u, file.Read(buffer, 8));
    EXPECT_STREQ("abcdef", buffer);
    // A write after a seek past the end leaves zeros in the gap.
    file.Seek(8, CFile::begin);
    // Length 6 and position 8 leave bytes 6 and 7 as the gap, and the new byte at 8 makes the
    // length 9.
    file.Write("z", 1);
    EXPECT_EQ(9u, file.GetLength());
    // Hands the buffer over and leaves the file empty; from here the caller has to release it with
    // free.
    BYTE* pData = file.Detach();
    ASSERT_NE(nullptr, pData);
    EXPECT_EQ(0, memcmp("abcdef\0\0z", pData, 9));
    EXPECT_EQ(0u, file.GetLength());
    free(pData);
}

TEST(CMemFileTest, AttachedBufferIsReadAndNeverGrown) {
    BYTE data[4] = {1, 2, 3, 4};
    CMemFile file(1024);
    // Attaching without a growth argument replaces the 1024 given to the constructor, which is why
    // the later write cannot enlarge the buffer.
    file.Attach(data, sizeof(data));
    EXPECT_EQ(4u, file.GetLength());
    BYTE read[8] = {};
    EXPECT_EQ(4u, file.Read(read, 8));
    EXPECT_EQ(3, read[2]);
    file.Seek(2, CFile::begin);
    file.Write("\x09", 1); // overwriting inside the buffer is allowed
    EXPECT_EQ(9, data[2]);
    bool threw = false;
    try {
        // The position is 3 after the single byte at 2, so three more would reach 6 in a buffer of
        // 4. The write is refused as a whole: the one byte that would fit is not stored either, as
        // data[3] shows at the end.
        file.Write("\x01\x02\x03", 3); // would go past the caller's buffer
    } catch (CMemoryException* e) {
        threw = true;
        e->Delete();
    }
    EXPECT_TRUE(threw);
    EXPECT_EQ(4u, file.GetLength());
    // The caller gets the very pointer it attached, not a copy.
    EXPECT_EQ(data, file.Detach());
    EXPECT_EQ(4, data[3]);
}

TEST(CMemFileTest, DestroyingAnAttachedFileLeavesTheBufferAlone) {
    BYTE* pData = static_cast<BYTE*>(malloc(16));
    memset(pData, 0x5A, 16);
    {
        // Constructed directly on the caller's memory and destroyed at the end of the scope. Had
        // the destructor released that memory, the free below would do so a second time.
        CMemFile file(pData, 16);
        BYTE b;
        file.Read(&b, 1);
    }
    EXPECT_EQ(0x5A, pData[15]);
    free(pData);
}

TEST(CMemFileTest, SeekBeforeTheStartThrowsBadSeek) {
    BYTE data[4] = {};
    CMemFile file(data, 4);
    EXPECT_EQ(3, file.Seek(-1, CFile::end));
    int cause = -1;
    try {
        // From position 3, five back would be -2. The failed seek must leave the position at 3, so
        // that a caller can go on after catching the exception.
        file.Seek(-5, CFile::current);
    } catch (CFileException* e) {
        cause = e->m_cause;
        e->Delete();
    }
    EXPECT_EQ(CFileException::badSeek, cause);
    EXPECT_EQ(3u, file.GetPosition());
}

TEST(CMemFileTest, AttachWithGrowthCopiesInsteadOfReallocatingTheCallersBuffer) {
    BYTE data[2] = {7, 7};
    CMemFile file;
    file.Attach(data, sizeof(data), 16);
    EXPECT_EQ(0u, file.GetLength()); // with growth the attached buffer starts empty
    // Three bytes do not fit into two, so the file has to move to memory of its own. The array
    // lies on the stack and must never reach realloc; it keeps its 7 because nothing is written
    // there first.
    file.Write("abc", 3);
    EXPECT_EQ(7, data[0]);
    BYTE* pOwn = file.Detach();
    ASSERT_NE(data, pOwn);
    EXPECT_EQ(0, memcmp("abc", pOwn, 3));
    // The detached buffer is the file's own allocation, so it is freed here, unlike the attached
    // array.
    free(pOwn);
}
