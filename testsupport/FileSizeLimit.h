#pragma once
// A disk that fills, through the system's own limit on the size of the files a process writes: a
// write that would go past the limit writes what fits and the next one fails (EFBIG), as a write
// on a full disk does. The limit holds for the whole process while the scope lives, so a test
// sets it only around the writes it means to break.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>

#include <sys/resource.h>

namespace quarnet::test
{
class FileSizeLimit
{
public:
    explicit FileSizeLimit(uint64_t bytes)
    {
        // The signal a process gets beyond the limit would end it.
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        EXPECT_EQ(0, getrlimit(RLIMIT_FSIZE, &m_previous));
        rlimit limit = m_previous;
        limit.rlim_cur = static_cast<rlim_t>(bytes);
        EXPECT_EQ(0, setrlimit(RLIMIT_FSIZE, &limit));
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_signal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_previous{};
    void (*m_signal)(int) = SIG_DFL;
};
} // namespace quarnet::test
