#include "basalt/ErrorInfo.h"

#include "win/Error.h"
#include "win/Exception.h"

#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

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
    // Threads that are alive at once, each setting and reading its own text while the others do
    // the same; a text must never leak to another thread.
    SharedObject shared;
    constexpr int kThreads = 4;
    constexpr int kRounds = 200;
    DWORD ids[kThreads] = {};
    int leaks[kThreads] = {};
    std::latch allSet(kThreads);
    std::latch allRead(kThreads);
    auto run = [&](int i)
    {
        ids[i] = GetCurrentThreadId();
        if (shared.GetLastError() != "")
            ++leaks[i]; // a thread that never failed reads an empty text
        const CString mine("text of thread " + std::to_string(i));
        for (int round = 0; round < kRounds; ++round)
        {
            shared.SetLastError(mine);
            if (shared.GetLastError() != mine)
                ++leaks[i];
        }
        allSet.arrive_and_wait(); // every thread has its text before any is read below
        if (shared.GetLastError() != mine)
            ++leaks[i];
        allRead.arrive_and_wait(); // and every thread is still alive while the texts are read
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back(run, i);
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < kThreads; ++i)
    {
        EXPECT_EQ(leaks[i], 0) << "thread " << i;
        EXPECT_EQ(shared.GetLastError(ids[i]), CString("text of thread " + std::to_string(i))) << "thread " << i;
    }

    // Reset affects only the calling thread.
    shared.SetLastError(CString("main"));
    shared.ResetLastError();
    EXPECT_EQ(shared.GetLastError(), "");
    EXPECT_EQ(shared.GetLastError(ids[1]), "text of thread 1");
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
