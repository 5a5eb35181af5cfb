/*
 * Builds small test inputs in memory or on disk and hands back their bytes or full path. The file
 * helpers write into the caller's TempDir, so a returned path is good only while that directory
 * lives. Stream files are composed from nested Writer callbacks: WriteStream opens the file and
 * runs the outer one, and the record helpers below call or add to it in the order the records
 * shall appear.
 */
#pragma once
// Files the visual-photo and preloaded-image tests write: encoded pictures, document streams with
// preview pictures, and plain files.

#include "basalt/OStreamBinary.h"
#include "gdi/Picture.h"
#include "testsupport/ByteBuilder.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"
#include "win/String.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace quarnet::test
{

using Writer = std::function<void(IOStream&)>;

inline std::vector<uint8_t> EncodedPicture(int width, int height,
                                           quarnet::gdi::PictureType type = quarnet::gdi::PictureType::Png)
{
    quarnet::gdi::Picture p;
    EXPECT_TRUE(p.Allocate(width, height, quarnet::gdi::PictureFormat::Bgr24));
    // A fixed pattern that makes neighbouring bytes differ. The cast keeps the low eight bits:
    // byte 36 is 252, byte 37 is 259 and wraps to 3.
    for (size_t i = 0; i < p.pixels.size(); ++i)
        p.pixels[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(quarnet::gdi::EncodePicture(p, type, bytes));
    return bytes;
}

inline CString WriteBytes(const TempDir& dir, const std::string& name, const std::vector<uint8_t>& bytes)
{
    ByteBuilder b;
    b.Raw(bytes.data(), bytes.size());
    b.WriteFile(dir.File(name));
    return CString(dir.File(name).c_str());
}

inline std::vector<uint8_t> ReadBytes(const CString& path)
{
    std::ifstream in(path.GetString(), std::ios::binary);
    // A file that can't be opened gives an empty vector, not an error, so a wrong path looks like
    // an empty file.
    return std::vector<uint8_t>{std::istreambuf_iterator<char>(in), {}};
}

// Keeps a written file as a seed of one of the library's fuzz targets.
inline void SaveSeedOf(const char* target, const std::string& name, const CString& path)
{
    SaveFuzzSeed(std::string("libs/kalo/fuzz/corpus/") + target, name, ReadBytes(path));
}

inline CString WriteStream(const TempDir& dir, const std::string& name, const Writer& write)
{
    const std::string path = dir.File(name);
    {
        // The inner block destroys the stream before the path is returned, so no caller opens the
        // file while this writer still exists.
        COStreamBinary out(path.c_str());
        write(out);
    }
    return CString(path.c_str());
}

// The begin and end calls must pair up; inner runs between them, so whatever it writes is nested
// in the named record.
inline void Composite(IOStream& out, const char* name, const Writer& inner)
{
    out.BeginRecordOut(name);
    out.BeginCompositeOut();
    inner(out);
    out.EndCompositeOut();
}

inline void IntRecord(IOStream& out, const char* name, int value)
{
    out.BeginRecordOut(name);
    out.WriteInt(value);
}

// A "preview_picture" record holding the picture as its "visual_data".
inline void PreviewPicture(IOStream& out, const std::vector<uint8_t>& picture)
{
    Composite(out, "preview_picture",
              [&](IOStream& o)
              {
                  o.BeginRecordOut("visual_data");
                  o.WriteBin(picture.data(), static_cast<int>(picture.size()), IOStream::e_PackNone);
              });
}

} // namespace quarnet::test
