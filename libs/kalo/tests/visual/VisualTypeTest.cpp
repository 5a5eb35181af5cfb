// Visual image types: the list and its lookup by extension and content, photos embedded in
// infrared files, and the walk to preview picture n of a document stream.
#include "kalo/types/VisualType.h"

#include "basalt/DIBWrapper.h"
#include "kalo/tests/visual/Fixtures.h"
#include "kalo/tests/visual/PhotoType.h"
#include "win/Exception.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

namespace
{
using namespace quarnet;
using namespace quarnet::test;

int DibWidth(const CDIBWrapper* dib)
{
    return dib && dib->GetInfo() ? dib->GetInfo()->bmiHeader.biWidth : -1;
}

TEST(VisualTypeTest, ListHoldsTheOwnTypesFirstAndJoinsTheExtensions)
{
    const std::vector<CVisualType*>& types = GetVisualTypes();
    ASSERT_EQ(types.size(), 3u);
    EXPECT_NE(dynamic_cast<CVisualTypeAdded*>(types[0]), nullptr);
    EXPECT_NE(dynamic_cast<CVisualTypeZVKI*>(types[1]), nullptr);
    EXPECT_EQ(types[2], &TestVisualType());
    // The own types accept any extension and add nothing to the list.
    EXPECT_EQ(EnumVisualExtensions(), "tvx;tvy");
}

TEST(VisualTypeTest, FindVisualTypeAsksOnlyTypesThatAcceptTheExtension)
{
    TempDir dir;
    const CString embedded = WriteBytes(dir, "embedded.pho", PhotoImage(kEmbeddedPhoto, 3, 2));
    const CString without = WriteBytes(dir, "plain.pho", PhotoImage(0, 3, 2));

    CVisualType* found = FindVisualType(embedded);
    ASSERT_EQ(found, GetVisualTypes()[0]);
    std::unique_ptr<CDIBWrapper> photo(found->Load(embedded));
    EXPECT_EQ(DibWidth(photo.get()), 6);

    // Neither own type serves these; the limited type is asked only for its own extensions, which
    // are compared in lower case.
    const int before = TestVisualType().asked;
    EXPECT_EQ(FindVisualType(without), nullptr);
    EXPECT_EQ(FindVisualType(CString(dir.File("missing.jpg").c_str())), nullptr);
    EXPECT_EQ(TestVisualType().asked, before);
    EXPECT_EQ(FindVisualType(CString(dir.File("scene.TVY").c_str())), &TestVisualType());
    EXPECT_EQ(TestVisualType().asked, before + 1);

    // A file of no registered type loads no embedded photo.
    EXPECT_EQ(GetVisualTypes()[0]->Load(WriteBytes(dir, "text.pho", {'a', 'b', 'c'})), nullptr);
    EXPECT_FALSE(GetVisualTypes()[0]->IsVisual(CString(dir.File("missing.pho").c_str())));
    // A photo asked of a file that does not open is the file's error, naming it.
    try
    {
        delete GetVisualTypes()[0]->Load(CString(dir.File("missing.pho").c_str()));
        ADD_FAILURE() << "a file that does not open must throw";
    }
    catch (CFileException* e)
    {
        EXPECT_EQ(e->m_cause, CFileException::fileNotFound);
        EXPECT_NE(e->m_strFileName.Find("missing.pho"), -1);
        e->Delete();
    }
}

// A file found with a photo and then replaced at the same path is looked at again: the answer
// for the old file is never handed out for the new one, even when both have the same size and
// modification time.
TEST(VisualTypeTest, AFileReplacedAfterItsPhotoWasFoundIsDetectedAgain)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> replacement;
        bool inPlace;
        int photoWidth; // -1: no embedded photo
    };
    const Case cases[] = {
        {"moved over, same size, no photo", PhotoImage(0, 3, 2), false, -1},
        {"moved over, same size, another photo", PhotoImage(kEmbeddedPhoto, 2, 3), false, 4},
        {"rewritten, no photo", PhotoImage(0, 4, 2), true, -1},
        {"moved over, not an image", std::vector<uint8_t>(PhotoImage(0, 3, 2).size(), 'x'), false, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const CString path = WriteBytes(dir, "scene.pho", PhotoImage(kEmbeddedPhoto, 3, 2));
        // Written an hour ago, as a file of a camera's folder is: its answer is worth keeping.
        struct timespec anHourAgo
        {
        };
        ASSERT_EQ(::clock_gettime(CLOCK_REALTIME, &anHourAgo), 0);
        anHourAgo.tv_sec -= 3600;
        const struct timespec written[2] = {anHourAgo, anHourAgo};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.GetString(), written, 0), 0);
        struct stat old
        {
        };
        ASSERT_EQ(::stat(path.GetString(), &old), 0);

        // Asked as an open asks: found, found again, loaded.
        ASSERT_EQ(FindVisualType(path), GetVisualTypes()[0]);
        ASSERT_EQ(FindVisualType(path), GetVisualTypes()[0]);
        std::unique_ptr<CDIBWrapper> first(GetVisualTypes()[0]->Load(path));
        ASSERT_EQ(DibWidth(first.get()), 6);

        if (c.inPlace)
            WriteBytes(dir, "scene.pho", c.replacement);
        else
        {
            const CString other = WriteBytes(dir, "other.pho", c.replacement);
            ASSERT_EQ(std::rename(other.GetString(), path.GetString()), 0);
        }
        const struct timespec times[2] = {old.st_atim, old.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.GetString(), times, 0), 0);

        EXPECT_EQ(FindVisualType(path), c.photoWidth < 0 ? nullptr : GetVisualTypes()[0]);
        if (c.photoWidth < 0)
        {
            EXPECT_FALSE(GetVisualTypes()[0]->IsVisual(path));
            // The load finds no type for content that is not an image, and the type's own refusal
            // for a file without a photo.
            std::unique_ptr<CDIBWrapper> photo;
            try
            {
                photo.reset(GetVisualTypes()[0]->Load(path));
            }
            catch (CException* e)
            {
                e->Delete();
            }
            EXPECT_EQ(photo, nullptr);
        }
        else
        {
            std::unique_ptr<CDIBWrapper> photo(GetVisualTypes()[0]->Load(path));
            EXPECT_EQ(DibWidth(photo.get()), c.photoWidth);
        }
    }
}

TEST(VisualTypeTest, PreviewPictureNumberFollowsTheLastComma)
{
    TempDir dir;
    const auto wide = EncodedPicture(8, 6);
    const auto narrow = EncodedPicture(4, 4);
    const auto document = [&](IOStream& out)
    {
        IntRecord(out, "leading", 1);
        Composite(out, "zvk_document",
                  [&](IOStream& o)
                  {
                      IntRecord(o, "plenarix_collection", 1);
                      PreviewPicture(o, wide);
                      PreviewPicture(o, narrow);
                  });
    };
    const CString path = WriteStream(dir, "doc.zvk", document);
    // A comma inside the file name is part of it when the text behind it is not a number.
    const CString commaPath = WriteStream(dir, "hall,north", document);
    SaveSeedOf("stream_preview", "two_pictures", path);
    SaveSeedOf("preload_image", "two_previews", path);

    CVisualTypeZVKI zvki;
    const struct
    {
        CString path;
        int width; // -1: not visual
    } cases[] = {
        {path, 8},         {path + ",0", 8},   {path + ",1", 4}, {"\"" + path + "\",1", 4},
        {path + ",2", -1}, {path + ",-1", -1}, {commaPath, 8},   {commaPath + ",1", 4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path.GetString());
        EXPECT_EQ(zvki.IsVisual(c.path), c.width > 0 ? TRUE : FALSE);
        if (c.width > 0)
        {
            std::unique_ptr<CDIBWrapper> dib(zvki.Load(c.path));
            EXPECT_EQ(DibWidth(dib.get()), c.width);
        }
    }
    // Through the list the document is served by the preview type.
    EXPECT_EQ(FindVisualType(path + ",1"), GetVisualTypes()[1]);
}

TEST(VisualTypeTest, PicturesMustFollowOneAnother)
{
    TempDir dir;
    const auto picture = EncodedPicture(4, 4);
    const CString path = WriteStream(dir, "gap.zvk",
                                     [&](IOStream& out)
                                     {
                                         Composite(out, "zvk_document",
                                                   [&](IOStream& o)
                                                   {
                                                       PreviewPicture(o, picture);
                                                       IntRecord(o, "between", 1);
                                                       PreviewPicture(o, picture);
                                                   });
                                     });
    SaveSeedOf("stream_preview", "pictures_apart", path);
    CVisualTypeZVKI zvki;
    EXPECT_TRUE(zvki.IsVisual(path));
    EXPECT_FALSE(zvki.IsVisual(path + ",1"));
    try
    {
        delete zvki.Load(path + ",1");
        FAIL() << "a missing picture must throw";
    }
    catch (CArchiveException* e)
    {
        EXPECT_EQ(e->m_cause, CArchiveException::badIndex);
        EXPECT_NE(e->m_strFileName.Find("gap.zvk"), -1);
        e->Delete();
    }
    // Files that are no document are not visual to it either.
    EXPECT_FALSE(zvki.IsVisual(WriteBytes(dir, "photo.pho", PhotoImage(kEmbeddedPhoto, 2, 2))));
    EXPECT_FALSE(zvki.IsVisual(CString(dir.File("missing.zvk").c_str())));
}

} // namespace
