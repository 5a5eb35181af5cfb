// The reader of regular files: special files and folders refused at the open, a link refused when
// asked, and a file whose content goes on past the limit refused whatever its size said at the
// open (one that grows while it is read, one of the kernel's whose size shows 0).

#include "win/RegularFile.h"

#include "testsupport/FifoWatchdog.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>

#include <unistd.h>

namespace
{
using quarnet::test::TempDir;

void WriteRegularFileTestFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

TEST(RegularFile, OnlyARegularFileOpensAndALinkOnlyWhereLinksAreFollowed)
{
    TempDir dir;
    const std::string file = dir.File("file.txt");
    WriteRegularFileTestFile(file, "content");
    const std::string link = dir.File("link.txt");
    ASSERT_EQ(0, ::symlink(file.c_str(), link.c_str()));
    quarnet::test::FifoWatchdog fifo(dir.File("fifo.txt"));
    ASSERT_TRUE(fifo.Made());

    struct Case
    {
        std::string path;
        quarnet::win::LinkRule links;
        int error; // 0: opens
    };
    const Case cases[] = {
        {file, quarnet::win::LinkRule::refuse, 0},
        {link, quarnet::win::LinkRule::follow, 0},
        {link, quarnet::win::LinkRule::refuse, ELOOP},
        {fifo.Path(), quarnet::win::LinkRule::follow, quarnet::win::kNotARegularFile},
        {"/dev/zero", quarnet::win::LinkRule::follow, quarnet::win::kNotARegularFile},
        {dir.Path(), quarnet::win::LinkRule::follow, EISDIR},
        {dir.File("missing.txt"), quarnet::win::LinkRule::follow, ENOENT},
    };
    for (const Case& c : cases)
    {
        int error = 12345;
        const int fd = quarnet::win::OpenRegularFileForReading(CString(c.path.c_str()), error, c.links);
        EXPECT_EQ(c.error, error) << c.path;
        EXPECT_EQ(c.error == 0, fd >= 0) << c.path;
        if (fd >= 0)
            ::close(fd);
    }
    EXPECT_FALSE(fifo.Fired()) << "the open waited for a writer";
}

TEST(RegularFile, AFileThatGoesOnPastTheLimitIsRefusedWhateverItsSizeAtTheOpen)
{
    TempDir dir;
    const std::string path = dir.File("growing.txt");
    WriteRegularFileTestFile(path, "0123456789");
    std::string bytes;
    int error = 0;

    // Within the limit, read whole, however it grew since the open.
    int fd = quarnet::win::OpenRegularFileForReading(CString(path.c_str()), error);
    ASSERT_GE(fd, 0);
    std::ofstream(path, std::ios::binary | std::ios::app) << "abcdef";
    EXPECT_TRUE(quarnet::win::ReadOpenRegularFile(fd, 16, bytes, error));
    EXPECT_EQ("0123456789abcdef", bytes);
    ::close(fd);

    // Grown past the limit between the open and the read: refused, nothing kept.
    fd = quarnet::win::OpenRegularFileForReading(CString(path.c_str()), error);
    ASSERT_GE(fd, 0);
    std::ofstream(path, std::ios::binary | std::ios::app) << "g";
    EXPECT_FALSE(quarnet::win::ReadOpenRegularFile(fd, 16, bytes, error));
    EXPECT_EQ(EFBIG, error);
    EXPECT_TRUE(bytes.empty());
    ::close(fd);

    // Larger than the limit at the open; a file of the kernel whose size shows 0.
    for (const char* file : {path.c_str(), "/proc/self/status"})
    {
        bytes = "left over";
        EXPECT_FALSE(quarnet::win::ReadRegularFile(CString(file), 16, bytes, error)) << file;
        EXPECT_EQ(EFBIG, error) << file;
        EXPECT_TRUE(bytes.empty()) << file;
    }
    ASSERT_TRUE(quarnet::win::ReadRegularFile("/proc/self/status", 1 << 20, bytes, error));
    EXPECT_EQ(0u, bytes.find("Name:")) << "read whole when the limit allows it";
}
} // namespace
