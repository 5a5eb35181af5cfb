#include "basalt/ErrorInfo.h"

#include "win/Error.h"
#include "win/Exception.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using namespace quarnet;

namespace
{
// Embeds the error texts as an image type does: it owns the lock and hands it to both levels.
class SharedObject : public IErrorInfoSeparatedByThread
{
public:
    // Only the lock's address is kept while the bases are built; it is initialised right after.
    SharedObject() : IErrorInfoSeparatedByThread(&m_lock) { InitializeCriticalSection(&m_lock); }
    ~SharedObject() override { DeleteCriticalSection(&m_lock); }

private:
    CRITICAL_SECTION m_lock;
};
} // namespace

TEST(ErrorInfo, OneTextPerThread)
{
    SharedObject shared;
    DWORD idA = 0, idB = 0;
    std::thread a(
        [&]
        {
            idA = GetCurrentThreadId();
            shared.SetLastError(CString("x"));
        });
    a.join();
    std::thread b(
        [&]
        {
            idB = GetCurrentThreadId();
            EXPECT_EQ(shared.GetLastError(), "") << "a thread that never failed reads an empty text";
            shared.SetLastError(CString("y"));
            EXPECT_EQ(shared.GetLastError(), "y");
        });
    b.join();
    EXPECT_EQ(shared.GetLastError(idA), "x");
    EXPECT_EQ(shared.GetLastError(idB), "y");

    // Reset affects only the calling thread.
    shared.SetLastError(CString("main"));
    shared.ResetLastError();
    EXPECT_EQ(shared.GetLastError(), "");
    EXPECT_EQ(shared.GetLastError(idB), "y");
}

TEST(ErrorInfo, TextsFromExceptionsAndFileErrors)
{
    IErrorInfo single;
    single.SetLastError(CString("old"));
    single.SetLastError(static_cast<CException*>(nullptr));
    EXPECT_EQ(single.GetLastError(), "");

    // A long message is cut to 499 characters.
    CFileException longName(CFileException::fileNotFound, 2, CString(std::string(700, 'n')));
    single.SetLastError(&longName);
    EXPECT_EQ(single.GetLastError().GetLength(), 499);

    SharedObject shared;
    shared.SetLastFileError(2, "C:\\data\\a.irs");
    EXPECT_EQ(shared.GetLastError(), "C:\\data\\a.irs was not found.");
    shared.SetLastFileError(5, "b.irs");
    EXPECT_EQ(shared.GetLastError(), "Access to b.irs was denied.");
}
