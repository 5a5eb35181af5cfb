// Whole writes to a descriptor: writes cut short by signals go on until every byte is out, a
// socket whose peer went away fails without a signal that would end the program, and a device
// that takes nothing more gives its reason; copies of one descriptor into another likewise.

#include "win/WriteAll.h"

#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
extern "C" void WriteAllTestInterrupt(int) {}

// Installs a handler for the signal without SA_RESTART, so that a write it interrupts returns
// early, and puts the earlier action back.
class WriteAllTestSignal
{
public:
    WriteAllTestSignal(int signal, void (*handler)(int)) : m_signal(signal)
    {
        struct sigaction action
        {
        };
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, &m_previous);
    }
    ~WriteAllTestSignal() { ::sigaction(m_signal, &m_previous, nullptr); }
    WriteAllTestSignal(const WriteAllTestSignal&) = delete;
    WriteAllTestSignal& operator=(const WriteAllTestSignal&) = delete;

private:
    int m_signal;
    struct sigaction m_previous
    {
    };
};

TEST(WriteAll, WritesInterruptedBySignalsGoOnUntilEveryByteIsOut)
{
    const WriteAllTestSignal interrupt(SIGUSR1, WriteAllTestInterrupt);
    int pipeEnds[2];
    ASSERT_EQ(0, ::pipe2(pipeEnds, O_CLOEXEC));
    std::string sent(4 << 20, '\0');
    for (size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<char>(i * 7 + i / 4096);

    std::atomic<bool> writing{true};
    int result = -1;
    std::thread writer(
        [&]
        {
            result = quarnet::win::WriteAll(pipeEnds[1], sent.data(), sent.size());
            writing = false;
        });
    const pthread_t writerThread = writer.native_handle();
    // The pipe holds far less than is sent: the writer waits in its writes while signals come.
    std::string received;
    char chunk[1000];
    while (received.size() < sent.size())
    {
        if (writing)
            ::pthread_kill(writerThread, SIGUSR1);
        const ssize_t n = ::read(pipeEnds[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        received.append(chunk, static_cast<size_t>(n));
    }
    writer.join();
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    EXPECT_EQ(0, result);
    EXPECT_TRUE(received == sent) << "received " << received.size() << " of " << sent.size() << " bytes";
}

TEST(WriteAll, APeerThatWentAwayAndAFullDeviceAreFailuresWithTheirReason)
{
    // With SIGPIPE's default action a plain write to the socket would end the test program.
    const WriteAllTestSignal pipeSignal(SIGPIPE, SIG_DFL);
    int ends[2];
    ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends));
    ::close(ends[1]);
    EXPECT_EQ(EPIPE, quarnet::win::SendAll(ends[0], "answer", 6));
    ::close(ends[0]);

    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    EXPECT_EQ(ENOSPC, quarnet::win::WriteAll(full, "data", 4));
    ::close(full);
    EXPECT_EQ(0, quarnet::win::WriteAll(full, "", 0)) << "nothing to write is no failure";
}

TEST(WriteAll, CopyAllCopiesToTheEndOrNamesTheFirstFailure)
{
    quarnet::test::TempDir dir;
    const std::string from = dir.File("from.bin");
    const std::string to = dir.File("to.bin");
    std::string bytes(300000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 13 + i / 1000);
    std::ofstream(from, std::ios::binary) << bytes;

    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);
    EXPECT_EQ(0, quarnet::win::CopyAll(in, out));
    ::close(in);
    ::close(out);
    std::ifstream copied(to, std::ios::binary);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(copied), {}) == bytes);

    // A target that takes nothing more; a source that cannot be read.
    in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    out = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(out, 0);
    EXPECT_EQ(ENOSPC, quarnet::win::CopyAll(in, out));
    EXPECT_EQ(EBADF, quarnet::win::CopyAll(out, in));
    ::close(in);
    ::close(out);
}
} // namespace
