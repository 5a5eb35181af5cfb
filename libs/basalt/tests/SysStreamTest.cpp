// COM streams over part of a file and over a private copy of bytes.
#include "basalt/SysStreamOnFile.h"
#include "basalt/SysStreamOnHGlobal.h"
#include "testsupport/ByteBuilder.h"
#include "testsupport/TempRoot.h"
#include "win/File.h"

#include <gtest/gtest.h>

#include <string>

using namespace quarnet;
using namespace quarnet::test;

TEST(SysStreamOnFile, BaseOffsetIsPositionZero)
{
    TempDir dir;
    const std::string path = dir.File("picture.bin");
    ByteBuilder b;
    for (int i = 0; i < 300; ++i)
        b.U8(static_cast<uint8_t>(i));
    b.WriteFile(path);
    CFile file(path.c_str(), CFile::modeRead);
    CSysStreamOnFile stream(&file, 100);

    LARGE_INTEGER to;
    to.QuadPart = 0;
    ULARGE_INTEGER at;
    // A marker that shows Seek really stores the new position.
    at.QuadPart = 77;
    ASSERT_EQ(S_OK, stream.Seek(to, STREAM_SEEK_SET, &at));
    EXPECT_EQ(0u, at.QuadPart);
    unsigned char byte = 0;
    ULONG got = 0;
    ASSERT_EQ(S_OK, stream.Read(&byte, 1, &got));
    EXPECT_EQ(1u, got);
    EXPECT_EQ(100, byte);
    to.QuadPart = -10;
    ASSERT_EQ(S_OK, stream.Seek(to, STREAM_SEEK_END, &at));
    // 200 - 10 = 190 in the stream, which is 290 in the file.
    EXPECT_EQ(190u, at.QuadPart);
    // 190 - 500 lies before the start of the file as well.
    to.QuadPart = -500;
    EXPECT_EQ(E_FAIL, stream.Seek(to, STREAM_SEEK_CUR, &at)) << "a file error is a failure, not an exception";

    STATSTG st;
    ASSERT_EQ(S_OK, stream.Stat(&st, STATFLAG_DEFAULT));
    EXPECT_EQ(200u, st.cbSize.QuadPart);
    EXPECT_EQ(DWORD(STGTY_STREAM), st.type);
    ASSERT_NE(nullptr, st.pwcsName);
    // Looks at the letter behind the last slash. Without a slash rfind gives npos, and adding 1
    // wraps to index 0, so a bare file name passes too.
    EXPECT_EQ(u'p', st.pwcsName[std::u16string_view(st.pwcsName).rfind(u'/') + 1]);
    // The name is allocated for the caller, who has to free it; with STATFLAG_NONAME there is none
    // to free.
    CoTaskMemFree(st.pwcsName);
    ASSERT_EQ(S_OK, stream.Stat(&st, STATFLAG_NONAME));
    EXPECT_EQ(nullptr, st.pwcsName);

    ULONG written = 0;
    EXPECT_EQ(E_NOTIMPL, stream.Write("x", 1, &written));
}

TEST(SysStreamOnFile, AnswersIUnknownAndCountsNothing)
{
    CFile file;
    // The stream lives on the stack, so its count must stay fixed at 1 and Release must not delete
    // it.
    CSysStreamOnFile stream(&file, 0);
    void* out = nullptr;
    EXPECT_EQ(S_OK, stream.QueryInterface(IID_IUnknown, &out));
    EXPECT_EQ(static_cast<IUnknown*>(&stream), out);
    EXPECT_EQ(S_OK, stream.QueryInterface(IID_IStream, &out));
    EXPECT_EQ(static_cast<::IStream*>(&stream), out);
    // A refused interface also clears out, which still held the pointer from the query before.
    EXPECT_EQ(E_NOINTERFACE, stream.QueryInterface(IID_ISequentialStream, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(1u, stream.AddRef());
    EXPECT_EQ(1u, stream.Release());
    EXPECT_EQ(1u, stream.Release()) << "never deleted through Release";
}

TEST(SysStreamOnHGlobal, StreamReadsThePrivateCopy)
{
    std::string bytes = "picture bytes";
    CSysStreamOnHGlobal holder(bytes.data(), bytes.size());
    // Changed after construction: the stream must still deliver the original first letter.
    bytes[0] = 'X';
    ::IStream* stream = holder.GetStream();
    ASSERT_NE(nullptr, stream);
    EXPECT_EQ(stream, holder.GetStream());
    char text[32] = {};
    ULONG got = 0;
    // Asking for 32 bytes when only 13 are there is still S_OK; got tells how many arrived.
    ASSERT_EQ(S_OK, stream->Read(text, sizeof text, &got));
    EXPECT_EQ(std::string("picture bytes"), std::string(text, got));
}
