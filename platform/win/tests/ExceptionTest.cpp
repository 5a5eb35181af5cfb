/*
 * Checks how Win32 error numbers turn into exception causes and message texts, and who owns an
 * exception once it is caught. Thrown exceptions arrive as base-class pointers and are released
 * with Delete, while those built on the stack are simply read. The last two tests cover state that
 * outlives a call: the process's report handler, which must be put back, and the last error, which
 * each thread keeps for itself.
 */
#include "win/Exception.h"
#include "win/Error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace
{
// Returns a string object so that EXPECT_EQ compares characters; with plain char arrays it would
// compare addresses.
CString MessageOf(const CException& e)
{
    char buffer[500];
    e.GetErrorMessage(buffer, sizeof buffer);
    return CString(buffer);
}

TEST(CFileExceptionTest, TranslatesOsErrorsIntoCausesAndTexts)
{
    struct Case
    {
        LONG osError;
        int cause;
        const char* text;
    };
    // Each number must give both the cause and the text. 9 and 13 share genericException and its
    // wording, so only m_lOsError still tells them apart afterwards.
    const Case cases[] = {
        {2, CFileException::fileNotFound, "/data/a.irsu was not found."},
        {5, CFileException::accessDenied, "Access to /data/a.irsu was denied."},
        {3, CFileException::badPath, "/data/a.irsu contains an incorrect path."},
        {4, CFileException::tooManyOpenFiles,
         "/data/a.irsu could not be opened because there are too many open files."},
        {6, CFileException::invalidFile, "An incorrect file handle was associated with /data/a.irsu."},
        {18, CFileException::directoryFull, "/data/a.irsu could not be created because the directory is full."},
        {25, CFileException::badSeek, "Seek failed on /data/a.irsu"},
        {32, CFileException::sharingViolation, "A sharing violation occurred while accessing /data/a.irsu."},
        {33, CFileException::lockViolation, "A locking violation occurred while accessing /data/a.irsu."},
        {38, CFileException::endOfFile, "An attempt was made to access /data/a.irsu past its end."},
        {112, CFileException::diskFull, "Disk full while accessing /data/a.irsu."},
        {9, CFileException::genericException, "An unexpected error occurred while accessing /data/a.irsu."},
        {13, CFileException::genericException, "An unexpected error occurred while accessing /data/a.irsu."},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(CFileException::OsErrorToException(c.osError), c.cause) << c.osError;
        try
        {
            CFileException::ThrowOsError(c.osError, "/data/a.irsu");
        }
        catch (CException* e)
        {
            // The catch sees only the base class, so the cast proves which type was thrown.
            // ASSERT_NE leaves the test before a null fe could be dereferenced.
            auto* fe = dynamic_cast<CFileException*>(e);
            ASSERT_NE(fe, nullptr);
            EXPECT_EQ(fe->m_cause, c.cause);
            EXPECT_EQ(fe->m_lOsError, c.osError);
            EXPECT_EQ(fe->m_strFileName, "/data/a.irsu");
            EXPECT_EQ(MessageOf(*fe), c.text);
            // fe points at the same object as e, so Delete has to come after the last check
            // through either pointer.
            e->Delete();
        }
    }
    EXPECT_EQ(MessageOf(CFileException(CFileException::fileNotFound)), "an unnamed file was not found.");
}

TEST(CExceptionTest, MessagesAlwaysEndInsideTheBuffer)
{
    // The full text is "Access to /x was denied.". A size of 5 leaves four characters and the
    // terminator, hence "Acce", and cutting the text still counts as success.
    const CFileException e(CFileException::accessDenied, 5, "/x");
    char buffer[8];
    std::memset(buffer, 'z', sizeof buffer);
    EXPECT_TRUE(e.GetErrorMessage(buffer, 5));
    EXPECT_STREQ(buffer, "Acce");
    EXPECT_EQ(buffer[5], 'z'); // nothing written past the given size
    // A size of 1 has room for the terminator alone; a size of 0 has not even that, so the call
    // fails and the 'q' survives.
    EXPECT_TRUE(e.GetErrorMessage(buffer, 1));
    EXPECT_STREQ(buffer, "");
    buffer[0] = 'q';
    EXPECT_FALSE(e.GetErrorMessage(buffer, 0));
    EXPECT_EQ(buffer[0], 'q');
    EXPECT_FALSE(e.GetErrorMessage(nullptr, 10));
}

TEST(CExceptionTest, OtherExceptionsHaveTheirTextsAndResults)
{
    EXPECT_EQ(MessageOf(CArchiveException(CArchiveException::badIndex, "f.irsu")), "f.irsu has a bad format.");
    EXPECT_EQ(MessageOf(CArchiveException(CArchiveException::endOfFile)),
              "An attempt was made to read an unnamed file past its end.");
    EXPECT_EQ(CArchiveException::badIndex, 5); // code compares the number
    EXPECT_EQ(MessageOf(CMemoryException()), "Out of memory.");
    EXPECT_EQ(MessageOf(COleException(static_cast<SCODE>(0x8007000D))), "The data is invalid.");
    // A code without a text of its own is shown as a number in eight hex digits.
    EXPECT_EQ(MessageOf(COleException(static_cast<SCODE>(0x80041234))), "OLE error 0x80041234.");

    const CMemoryException memory;
    const CNotSupportedException notSupported;
    const CInvalidArgException invalidArg;
    const COleException ole(static_cast<SCODE>(0x8007000D));
    const CUserException user;
    // Process picks the result by the exception's type. A COleException hands back the code it
    // carries, and CUserException, which has no result of its own here, ends as E_UNEXPECTED.
    EXPECT_EQ(COleException::Process(&memory), E_OUTOFMEMORY);
    EXPECT_EQ(COleException::Process(&notSupported), E_NOTIMPL);
    EXPECT_EQ(COleException::Process(&invalidArg), E_INVALIDARG);
    EXPECT_EQ(COleException::Process(&ole), static_cast<SCODE>(0x8007000D));
    EXPECT_EQ(COleException::Process(&user), E_UNEXPECTED);
}

TEST(CExceptionTest, DeleteFreesOnlyWhatWasAllocated)
{
    // A heap exception goes away with Delete (the leak checker would notice otherwise) ...
    try
    {
        AfxThrowArchiveException(CArchiveException::badIndex, "x");
    }
    catch (CException* e)
    {
        e->Delete();
    }
    // ... while Delete on one that lives on the stack must leave it alone.
    CMemoryException local;
    local.Delete();
    EXPECT_EQ(MessageOf(local), "Out of memory.");
}

TEST(CExceptionTest, ReportErrorGoesThroughTheHandler)
{
    // Static, because a lambda that captures nothing can still reach it.
    static CString seen;
    auto previous = quarnet::win::SetExceptionReportHandler(
        [](const CString& text, UINT)
        {
            seen = text;
            // An arbitrary number that ReportError has to pass back unchanged.
            return 7;
        });
    CFileException e(CFileException::diskFull, 112, "out.csv");
    EXPECT_EQ(e.ReportError(), 7);
    EXPECT_EQ(seen, "Disk full while accessing out.csv.");
    // Without this, errors reported by later tests in the same process would still land in seen.
    quarnet::win::SetExceptionReportHandler(previous);
}

TEST(LastErrorTest, IsKeptPerThreadAndMapsErrno)
{
    SetLastError(ERROR_ACCESS_DENIED);
    // The new thread must start without an error, and the one it sets must not reach this thread.
    // Joining at once makes sure that its write has happened before the check below.
    std::thread(
        []
        {
            EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
            SetLastError(ERROR_FILE_NOT_FOUND);
        })
        .join();
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    struct Case
    {
        int errnoValue;
        DWORD code;
    };
    // Several errno values share one code: EACCES, EPERM and EROFS all become 5, so the mapping
    // cannot be reversed. ENOTDIR gives 3, the bad path code, and not 2.
    const Case cases[] = {{ENOENT, 2},         {ENOTDIR, 3},     {EACCES, 5},   {EPERM, 5},    {EROFS, 5},
                          {EBADF, 6},          {ENOMEM, 8},      {EEXIST, 183}, {ENOSPC, 112}, {EMFILE, 4},
                          {ENAMETOOLONG, 206}, {ENOTEMPTY, 145}, {EBUSY, 32}};
    for (const auto& c : cases)
        EXPECT_EQ(quarnet::win::Win32ErrorFromErrno(c.errnoValue), c.code) << c.errnoValue;
    // Agrees with the two tables: ENOSPC is 112, and 112 is diskFull.
    EXPECT_EQ(CFileException::ErrnoToException(ENOSPC), CFileException::diskFull);
}
} // namespace
