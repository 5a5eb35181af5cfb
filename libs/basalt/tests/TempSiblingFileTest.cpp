/*
 * Checks that new content written beside a target file replaces it only on Commit, and what
 * remains on disk when Commit fails or is not called. The same file covers the unique names such
 * temporary files need, with the random source pinned so that a collision can be forced, and the
 * cutting of exception messages to a small buffer. Failures arrive as heap exceptions, which
 * FileExceptionCause turns into a cause and a file name.
 */
#include "basalt/TempSiblingFile.h"
#include "basalt/CustomException.h"
#include "basalt/Utils.h"

#include "testsupport/TempRoot.h"
#include "win/Exception.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using namespace quarnet;
namespace fs = std::filesystem;

namespace
{
void WriteText(const std::string& path, const std::string& text)
{
    // The unnamed stream is flushed and closed at the end of this statement, so the next line of a
    // test already finds the content.
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators take every byte, where formatted extraction would skip white space.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Catches the framework-style heap exception and returns its cause, or -1 when nothing was thrown.
template <class F> int FileExceptionCause(F f, CString* fileName = nullptr)
{
    try
    {
        f();
    }
    catch (CFileException* e)
    {
        // Cause and name are copied out before Delete, because the exception is gone after it.
        const int cause = e->m_cause;
        if (fileName)
            *fileName = e->m_strFileName;
        e->Delete();
        return cause;
    }
    return -1;
}

unsigned AlwaysTheSame()
{
    // This value appears in hexadecimal in ~flr2A.tmp and in decimal in t~42~.irs.
    return 0x2A;
}

// The name source is shared by the whole process. The destructor also runs when an ASSERT leaves
// the test early, so the constant source does not reach later tests.
struct FixedRandomNames
{
    FixedRandomNames() { SetRandomNameSource(&AlwaysTheSame); }
    ~FixedRandomNames() { SetRandomNameSource(nullptr); }
};
} // namespace

TEST(TempSiblingFile, CommitReplacesOrCreatesTheTarget)
{
    test::TempDir dir;
    for (bool targetExists : {true, false})
    {
        SCOPED_TRACE(targetExists ? "existing target" : "new target");
        const std::string target = dir.File(targetExists ? "image.irs" : "fresh.irs");
        if (targetExists)
            WriteText(target, "old");
        CString temp;
        {
            CTempSiblingFile sibling(target.c_str());
            // Copied because Commit empties m_tempPath, and the path is needed afterwards to check
            // that the file is gone.
            temp = sibling.m_tempPath;
            // A file in the target's own folder is on the same volume, so it can take the target's
            // place by a rename.
            EXPECT_EQ(fs::path(temp.GetString()).parent_path(), fs::path(target).parent_path());
            EXPECT_EQ(fs::path(temp.GetString()).extension(), ".irs");
            EXPECT_NE(temp.Find('~'), -1);
            WriteText(temp.GetString(), "new");
            sibling.Commit();
            EXPECT_TRUE(sibling.m_tempPath.IsEmpty());
        }
        EXPECT_EQ(ReadText(target), "new");
        EXPECT_FALSE(fs::exists(temp.GetString()));
    }
}

TEST(TempSiblingFile, FailedCommitKeepsBothFilesAndNamesTheTarget)
{
    test::TempDir dir;
    // A target that cannot be replaced by a file: a folder with something in it.
    const std::string target = dir.File("busy.irs");
    fs::create_directory(target);
    WriteText(target + "/inside", "keep");
    CString temp;
    {
        CTempSiblingFile sibling(target.c_str());
        temp = sibling.m_tempPath;
        WriteText(temp.GetString(), "precious");
        CString named;
        EXPECT_NE(FileExceptionCause([&] { sibling.Commit(); }, &named), -1);
        // The error names the file the user asked for, not the temporary one.
        EXPECT_EQ(named, target.c_str());
    }
    // After a failed Commit the destructor leaves the temporary file in place, unlike in the test
    // below, where Commit was never called and the file is deleted.
    EXPECT_EQ(ReadText(temp.GetString()), "precious") << "the new content is not lost";
    EXPECT_EQ(ReadText(target + "/inside"), "keep");
}

TEST(TempSiblingFile, UncommittedFileGoesWithTheObject)
{
    test::TempDir dir;
    CString temp;
    {
        CTempSiblingFile sibling(dir.File("a.irs").c_str());
        temp = sibling.m_tempPath;
        WriteText(temp.GetString(), "partial");
    }
    EXPECT_FALSE(fs::exists(temp.GetString()));

    // An empty target gets no temporary path, and its Commit must not throw.
    CTempSiblingFile none("");
    EXPECT_TRUE(none.m_tempPath.IsEmpty());
    none.Commit(); // nothing to do
}

TEST(UniqueNames, GiveUpWithDirectoryFullInsteadOfLoopingForEver)
{
    test::TempDir dir;
    FixedRandomNames fixed;
    EXPECT_EQ(MakeUniqueFileName(dir.Path().c_str(), ".tmp"), "~flr2A.tmp");
    // This takes the only name the fixed source can produce, so every further attempt collides and
    // the search has to give up.
    WriteText(dir.File("~flr2A.tmp"), "");
    CString named;
    EXPECT_EQ(FileExceptionCause([&] { MakeUniqueFileName(dir.Path().c_str(), ".tmp"); }, &named),
              CFileException::directoryFull);
    EXPECT_EQ(named, dir.Path().c_str());
    // The extension is part of the name that must be free, so the same number still works for
    // .jpg.
    EXPECT_EQ(MakeUniqueFileName(dir.Path().c_str(), "img", ".jpg"), "~flr2A.jpg");

    WriteText(dir.File("t~42~.irs"), "");
    // For t.irs the number goes between the stem and the extension, which gives the name t~42~.irs
    // created above.
    EXPECT_EQ(FileExceptionCause([&] { CTempSiblingFile sibling(dir.File("t.irs").c_str()); }),
              CFileException::directoryFull);
}

TEST(CustomException, MessageFitsTheBuffer)
{
    CException* e = new CCustomException("Palette not found");
    char small[8];
    UINT help = 77;
    // The buffer size includes the terminating zero: 8 bytes hold the 7 letters of Palette and the
    // zero. The help context passed in is not changed.
    EXPECT_TRUE(e->GetErrorMessage(small, sizeof small, &help));
    EXPECT_STREQ(small, "Palette");
    EXPECT_EQ(help, 77u);
    e->Delete();
}
