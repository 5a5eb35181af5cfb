/*
 * Drives CFile on real files and CMemFile on memory through the same calls, with reading, writing
 * and seeking all moving one shared position. What reaches the disk is checked through a separate
 * std::ifstream, so CFile is not tested only against itself. Failures come in two ways: Open
 * returns FALSE and fills in an error object it was given, while constructors and other operations
 * throw a pointer that the catcher must Delete.
 */
#include "win/File.h"
#include "testsupport/TempRoot.h"
#include "win/Error.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <vector>

namespace
{
using quarnet::test::TempDir;

// Takes its argument by value, so the caller's path keeps its slashes.
std::string Backslashed(std::string path)
{
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

// The string has the file's real length, so zero bytes inside it take part in comparisons.
std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(CFileTest, WritesReadsSeeksAndMeasures)
{
    TempDir dir;
    const std::string path = dir.File("data.bin");
    {
        CFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::shareDenyWrite | CFile::typeBinary);
        f.Write("0123456789", 10);
        EXPECT_EQ(f.GetLength(), 10u);
        // Four back from the end of ten bytes is 6. "xy" then replaces the bytes at 6 and 7 and
        // leaves the position at 8, and SetLength(12) adds two zeros after the 9.
        EXPECT_EQ(f.Seek(-4, CFile::end), 6u);
        f.Write("xy", 2);
        EXPECT_EQ(f.GetPosition(), 8u);
        f.SetLength(12); // grows with zeros
        f.Close();
    }
    // The length 12 is spelled out because a string built from the literal alone would end at the
    // first zero.
    EXPECT_EQ(Contents(path), std::string("012345xy89\0\0", 12));

    // A path with backslashes reaches the same file.
    CFile f;
    ASSERT_TRUE(f.Open(Backslashed(path).c_str(), CFile::modeRead | CFile::shareDenyNone));
    EXPECT_EQ(f.GetFilePath(), path.c_str());
    EXPECT_EQ(f.GetFileName(), "data.bin");
    EXPECT_EQ(f.GetFileTitle(), "data");
    char buffer[16] = {};
    // Reading four bytes from 3 ends at 7, and two further is 9. Of the 12 bytes three are left,
    // so the next read is short and the one after it gives 0.
    EXPECT_EQ(f.Seek(3, CFile::begin), 3u);
    EXPECT_EQ(f.Read(buffer, 4), 4u);
    EXPECT_STREQ(buffer, "345x");
    EXPECT_EQ(f.Seek(2, CFile::current), 9u);
    EXPECT_EQ(f.Read(buffer, sizeof buffer), 3u); // short only at the end
    EXPECT_EQ(f.Read(buffer, sizeof buffer), 0u);
    f.SeekToBegin();
    EXPECT_EQ(f.GetPosition(), 0u);
    EXPECT_EQ(f.SeekToEnd(), 12u);
}

TEST(CFileTest, CreateTruncatesUnlessToldNotTo)
{
    TempDir dir;
    const std::string path = dir.File("keep.txt");
    std::ofstream(path) << "abcdef";
    {
        CFile f(path.c_str(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite);
        EXPECT_EQ(f.GetLength(), 6u);
        // Without this the write would start at the beginning and turn "abcdef" into "gbcdef".
        f.SeekToEnd();
        f.Write("g", 1);
    }
    EXPECT_EQ(Contents(path), "abcdefg");
    {
        // The file is emptied by opening it, before anything is written.
        CFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        EXPECT_EQ(f.GetLength(), 0u);
    }
    EXPECT_EQ(Contents(path), "");
}

TEST(CFileTest, OpenFailuresNameTheFileAndTheCause)
{
    TempDir dir;
    const std::string missing = dir.File("missing.irsu");
    const std::string badFolder = dir.File("nofolder/x.irsu");
    std::ofstream(dir.File("plain.txt")) << "x";
    struct Case
    {
        std::string path;
        UINT flags;
        int cause;
        LONG osError;
    };
    // A missing last part is fileNotFound, while a missing folder, a plain file used as a folder
    // and an empty path are all badPath. Opening a folder itself counts as denied access.
    const Case cases[] = {
        {missing, CFile::modeRead, CFileException::fileNotFound, ERROR_FILE_NOT_FOUND},
        {badFolder, CFile::modeCreate | CFile::modeWrite, CFileException::badPath, ERROR_PATH_NOT_FOUND},
        {dir.Path(), CFile::modeRead, CFileException::accessDenied, ERROR_ACCESS_DENIED}, // a folder
        {dir.File("plain.txt/x"), CFile::modeRead, CFileException::badPath, ERROR_PATH_NOT_FOUND},
        {"", CFile::modeRead, CFileException::badPath, ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : cases)
    {
        CFile f;
        CFileException error;
        EXPECT_FALSE(f.Open(c.path.c_str(), c.flags, &error)) << c.path;
        EXPECT_EQ(error.m_cause, c.cause) << c.path;
        EXPECT_EQ(error.m_lOsError, c.osError) << c.path;
        EXPECT_EQ(error.m_strFileName, c.path.c_str());
        // A failed Open must leave the object without a handle, as if it had never been opened.
        EXPECT_EQ(f.m_hFile, CFile::hFileNull);
    }

    // The throwing constructor carries the same.
    try
    {
        // A constructor cannot return FALSE, so the failure is thrown; getting past this line
        // fails the test.
        CFile f(missing.c_str(), CFile::modeRead);
        ADD_FAILURE() << "opened a missing file";
    }
    catch (CException* e)
    {
        char text[512];
        e->GetErrorMessage(text, sizeof text);
        EXPECT_EQ(CString(text), CString(missing.c_str()) + " was not found.");
        e->Delete();
    }
}

TEST(CFileTest, MisuseThrowsFileExceptions)
{
    TempDir dir;
    const std::string path = dir.File("r.bin");
    std::ofstream(path) << "abc";
    // Runs the action and gives the cause of the CFileException it throws, or -1 if it throws
    // nothing. The cause is copied out before Delete, as e must not be used afterwards.
    auto causeOf = [](auto&& action)
    {
        try
        {
            action();
        }
        catch (CFileException* e)
        {
            const int cause = e->m_cause;
            e->Delete();
            return cause;
        }
        return -1;
    };
    CFile reader(path.c_str(), CFile::modeRead);
    EXPECT_EQ(causeOf([&] { reader.Write("x", 1); }), CFileException::accessDenied);
    EXPECT_EQ(causeOf([&] { reader.SetLength(0); }), CFileException::accessDenied);
    EXPECT_EQ(causeOf([&] { reader.Seek(-1, CFile::begin); }), CFileException::badSeek);
    // The refused write and SetLength must not have changed the file either.
    EXPECT_EQ(Contents(path), "abc");

    CFile writer(path.c_str(), CFile::modeWrite);
    char c;
    EXPECT_EQ(causeOf([&] { writer.Read(&c, 1); }), CFileException::accessDenied);

    // An object that was never opened reports invalidFile, not the accessDenied of a file opened
    // in the wrong mode.
    CFile closed;
    EXPECT_EQ(causeOf([&] { closed.Read(&c, 1); }), CFileException::invalidFile);
    EXPECT_EQ(causeOf([&] { closed.GetLength(); }), CFileException::invalidFile);
}

TEST(CFileTest, StatusRenameAndRemove)
{
    TempDir dir;
    const std::string a = dir.File("a.txt");
    const std::string b = dir.File("b.txt");
    std::ofstream(a) << "12345";
    CFileStatus status;
    ASSERT_TRUE(CFile::GetStatus(a.c_str(), status));
    EXPECT_EQ(status.m_size, 5u);
    EXPECT_STREQ(status.m_szFullName, a.c_str());
    EXPECT_GT(status.m_mtime.GetTime(), 0);
    EXPECT_EQ(status.m_attribute & CFile::directory, 0);
    // A missing file is an ordinary answer here: GetStatus returns FALSE, whereas Rename and
    // Remove below throw.
    EXPECT_FALSE(CFile::GetStatus(dir.File("none").c_str(), status));

    std::ofstream(b) << "other";
    try
    {
        CFile::Rename(a.c_str(), b.c_str()); // never replaces
        ADD_FAILURE();
    }
    catch (CFileException* e)
    {
        EXPECT_EQ(e->m_lOsError, ERROR_ALREADY_EXISTS);
        e->Delete();
    }
    // Once the target is out of the way the same Rename works. It also takes a away, which is why
    // removing a afterwards fails with fileNotFound.
    CFile::Remove(b.c_str());
    CFile::Rename(a.c_str(), b.c_str());
    EXPECT_EQ(Contents(b), "12345");
    try
    {
        CFile::Remove(a.c_str());
        ADD_FAILURE();
    }
    catch (CFileException* e)
    {
        EXPECT_EQ(e->m_cause, CFileException::fileNotFound);
        e->Delete();
    }
}

TEST(CMemFileTest, GrowsSeeksAndHandsOverItsBuffer)
{
    CMemFile f(16);
    f.Write("hello", 5);
    EXPECT_EQ(f.Seek(10, CFile::begin), 10u);
    f.Write("!", 1); // the gap reads as zeros
    EXPECT_EQ(f.GetLength(), 11u);
    f.SeekToBegin();
    char buffer[32];
    EXPECT_EQ(f.Read(buffer, sizeof buffer), 11u);
    EXPECT_EQ(std::string(buffer, 11), std::string("hello\0\0\0\0\0!", 11));
    std::string big(100, 'z');
    // The read above left the position at 11, so 100 more bytes end at 111, well past the 16 given
    // to the constructor.
    f.Write(big.data(), 100);
    EXPECT_EQ(f.GetLength(), 111u);
    f.SetLength(3);
    // Shortening the file pulls the position back from 111 to the new end.
    EXPECT_EQ(f.GetPosition(), 3u);
    // Detach hands the memory to the caller, who must release it with free, and leaves the file
    // empty.
    BYTE* bytes = f.Detach();
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::memcmp(bytes, "hel", 3), 0);
    std::free(bytes);
    EXPECT_EQ(f.GetLength(), 0u);

    try
    {
        f.Seek(-1, CFile::current);
        ADD_FAILURE();
    }
    catch (CFileException* e)
    {
        EXPECT_EQ(e->m_cause, CFileException::badSeek);
        e->Delete();
    }
}

TEST(CMemFileTest, AttachedBuffersStayTheCallers)
{
    BYTE fixed[4] = {1, 2, 3, 4};
    {
        CMemFile f(fixed, sizeof fixed); // no growth: holds the buffer's bytes
        EXPECT_EQ(f.GetLength(), 4u);
        BYTE b[4];
        EXPECT_EQ(f.Read(b, 4), 4u);
        f.SeekToBegin();
        // Goes straight into the caller's array, which fixed[0] shows while the file is still
        // open.
        f.Write("\x09", 1);
        EXPECT_EQ(fixed[0], 9);
        f.SeekToEnd();
        bool threw = false;
        try
        {
            // The position is 4, the end of a buffer that may not grow, so even one byte fails,
            // and with a memory exception instead of a file exception.
            f.Write("x", 1);
        }
        catch (CMemoryException* e)
        {
            threw = true;
            e->Delete();
        }
        EXPECT_TRUE(threw);
    }
    EXPECT_EQ(fixed[1], 2); // not freed or moved by the file

    BYTE small[2] = {7, 7};
    CMemFile growing(small, sizeof small, 8); // with growth: starts empty
    EXPECT_EQ(growing.GetLength(), 0u);
    // Six bytes do not fit into two. The caller's array must keep its 7, so not even the first
    // bytes may be written there before the move.
    growing.Write("abcdef", 6); // moves to a buffer of its own
    EXPECT_EQ(small[0], 7);
    EXPECT_EQ(growing.GetLength(), 6u);
    growing.SeekToBegin();
    char back[6];
    EXPECT_EQ(growing.Read(back, 6), 6u);
    EXPECT_EQ(std::string(back, 6), "abcdef");
}
} // namespace
