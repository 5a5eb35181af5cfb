// The selection's Paste and Cut through the clipboard: pictures in, Rich Text with the pictures
// out.

#include "WordTestHelpers.h"

#include "afx/Clipboard.h"
#include "com/HGlobal.h"
#include "gdi/Gdi.h"
#include "gdi/Metafile.h"

#include <cmath>
#include <cstring>

namespace quarnet::word::test
{
namespace
{
using namespace dispid;

// Plays the program on the other side of the clipboard while a selection pastes and cuts through
// automation calls. One helper puts a single handle on the clipboard, another reads back the Rich
// Text that a cut left there, and the tests compare this with the document's text and shape
// counts. The clipboard and the selection outlast each step, so the order matters: a paste sees
// what was put there last, at the place the previous step left the selection.
CComPtr<IDispatch> App()
{
    IDispatch* app = nullptr;
    EXPECT_EQ(GetApplication(&app), S_OK);
    CComPtr<IDispatch> result(app);
    if (app)
        app->Release();
    return result;
}

// Once SetClipboardData succeeds the system owns the handle, so callers pass a fresh bitmap and do
// not delete it. A null handle just leaves the clipboard empty, whatever the format.
void PutOnClipboard(UINT format, HANDLE handle)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // A null handle given to SetClipboardData would announce data to be rendered later instead of
    // leaving nothing.
    if (handle)
    {
        EXPECT_NE(SetClipboardData(format, handle), nullptr);
    }
    CloseClipboard();
}

// Returns an empty string when the clipboard cannot be opened or holds no Rich Text.
std::string ClipboardRtf()
{
    const UINT format = RegisterClipboardFormat(_T("Rich Text Format"));
    std::string rtf;
    if (!OpenClipboard(nullptr))
        return rtf;
    if (HANDLE h = GetClipboardData(format))
    {
        const char* p = static_cast<const char*>(GlobalLock(h));
        // The block may be larger than the text, so the copy ends at the first zero byte, or at
        // the block's size if there is none.
        if (p)
            rtf.assign(p, strnlen(p, GlobalSize(h)));
        GlobalUnlock(h);
    }
    CloseClipboard();
    return rtf;
}

HBITMAP RedBitmap(int width, int height)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), 0x00FF0000u);
    return CreateBitmap(width, height, 1, 32, pixels.data());
}

TEST(WordClipboard, PasteTakesTheClipboardsMetafileBeforeItsBitmapAtThePicturesSize)
{
    auto app = App();
    auto doc = Obj(Obj(app, AppDocuments), DocsAdd);
    Put(Obj(doc, DocContent), RangeText, Var(u"before after"));
    // Position 6 is an empty range between "before" and the space.
    Get(Obj(doc, DocRange, {Var(6), Var(6)}), RangeSelect);
    auto selection = Obj(app, AppSelection);

    // Nothing to paste: a failure, and the text as it was.
    PutOnClipboard(CF_TEXT, nullptr);
    EXPECT_EQ(Invoke(selection, SelPaste, DISPATCH_METHOD, {}).hr, DISP_E_EXCEPTION);
    EXPECT_EQ(Get(Obj(doc, DocInlineShapes), InlineShapesCount).Long(), 0);

    // A bitmap of 120 x 60 pixels is 90 x 45 points; the insertion point ends behind it.
    PutOnClipboard(CF_BITMAP, RedBitmap(120, 60));
    Get(selection, SelPaste);
    auto shapes = Obj(doc, DocInlineShapes);
    ASSERT_EQ(Get(shapes, InlineShapesCount).Long(), 1);
    auto picture = Obj(shapes, InlineShapesItem, {Var(1)});
    // At 96 pixels an inch a pixel is 0.75 points: 120 * 0.75 = 90 and 60 * 0.75 = 45.
    EXPECT_NEAR(Get(picture, InlineShapeWidth).Double(), 90.0, 0.01);
    EXPECT_NEAR(Get(picture, InlineShapeHeight).Double(), 45.0, 0.01);
    EXPECT_EQ(Get(Obj(picture, InlineShapeRange), RangeStart).Long(), 6);
    EXPECT_EQ(Get(selection, RangeStart).Long(), 7);

    // A metafile framed 2 x 1 inches (in hundredths of a millimetre) wins over a bitmap beside it.
    const RECT frame{0, 0, 5080, 2540};
    HDC dc = CreateEnhMetaFile(nullptr, nullptr, &frame, nullptr);
    ASSERT_NE(dc, nullptr);
    Rectangle(dc, 10, 10, 100, 50);
    HENHMETAFILE metafile = CloseEnhMetaFile(dc);
    // Both formats go in within one session, because PutOnClipboard would empty the first when
    // adding the second.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    SetClipboardData(CF_BITMAP, RedBitmap(10, 10));
    SetClipboardData(CF_ENHMETAFILE, metafile);
    CloseClipboard();
    // Pasting over a selection replaces it.
    Get(Obj(doc, DocRange, {Var(0), Var(6)}), RangeSelect);
    Get(selection, SelPaste);
    // The six characters of "before" gave way to the new picture, which now stands ahead of the
    // earlier one.
    EXPECT_EQ(Get(Obj(doc, DocContent), RangeText).Text(), u"\x01\x01 after\r");
    shapes = Obj(doc, DocInlineShapes);
    ASSERT_EQ(Get(shapes, InlineShapesCount).Long(), 2);
    auto first = Obj(shapes, InlineShapesItem, {Var(1)});
    EXPECT_NEAR(Get(first, InlineShapeWidth).Double(), 144.0, 0.1);
    EXPECT_NEAR(Get(first, InlineShapeHeight).Double(), 72.0, 0.1);
    EXPECT_EQ(Get(Obj(doc, DocContent), RangeText).Text(), u"\x01\x01 after\r");
    Get(doc, DocClose, {Var(0)});
}

TEST(WordClipboard, CutLeavesTheShapesOrTheTextOnTheClipboardAsRichTextWithTheirPictures)
{
    auto app = App();
    auto doc = Obj(Obj(app, AppDocuments), DocsAdd);
    Put(Obj(doc, DocContent), RangeText, Var(u"a {b}\\ c"));
    auto selection = Obj(app, AppSelection);
    PutOnClipboard(CF_BITMAP, RedBitmap(8, 4));
    Get(selection, SelPaste);

    // Every picture floats, then the floating shapes are cut: the document keeps the text.
    Get(selection, SelWholeStory);
    auto inlines = Obj(selection, SelInlineShapes);
    ASSERT_EQ(Get(inlines, InlineShapesCount).Long(), 1);
    auto shape = Obj(Obj(inlines, InlineShapesItem, {Var(1)}), InlineShapeConvertToShape);
    Put(shape, ShapeLeft, Var(100.0));
    EXPECT_EQ(Get(Obj(doc, DocInlineShapes), InlineShapesCount).Long(), 0);
    auto shapes = Obj(doc, DocShapes);
    ASSERT_EQ(Get(shapes, ShapesCount).Long(), 1);
    // 8 pixels are 6 points, or 120 twips, the picwgoal expected below.
    EXPECT_NEAR(Get(shape, ShapeWidth).Double(), 6.0, 0.01);
    Get(shapes, ShapesSelectAll);
    Get(selection, SelCut);
    EXPECT_EQ(Get(shapes, ShapesCount).Long(), 0);
    std::string rtf = ClipboardRtf();
    EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u) << rtf;
    EXPECT_NE(rtf.find("\\pngblip\\picwgoal120\\pichgoal60"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("89504e47"), std::string::npos); // the PNG itself
    EXPECT_EQ(Get(Obj(doc, DocContent), RangeText).Text(), u"a {b}\\ c\r");

    // Text cut goes out with RTF's own characters escaped.
    Get(Obj(doc, DocRange, {Var(2), Var(7)}), RangeSelect);
    Get(selection, SelCut);
    rtf = ClipboardRtf();
    EXPECT_NE(rtf.find("\\{b\\}\\\\"), std::string::npos) << rtf;
    // The second cut must have replaced the first one's Rich Text, picture included.
    EXPECT_EQ(rtf.find("pict"), std::string::npos);
    EXPECT_EQ(Get(Obj(doc, DocContent), RangeText).Text(), u"a c\r");
    // With nothing selected there is nothing to cut.
    EXPECT_EQ(Invoke(selection, SelCut, DISPATCH_METHOD, {}).hr, DISP_E_EXCEPTION);
    Get(doc, DocClose, {Var(0)});
}
} // namespace
} // namespace quarnet::word::test
