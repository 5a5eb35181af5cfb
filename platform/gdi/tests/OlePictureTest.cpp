// Picture objects over bitmaps and metafiles: their handle, type and HIMETRIC size, drawing
// through Render and through the late-bound interface, who deletes the handle, and what is
// refused.
#include "gdi/OlePicture.h"
#include "com/ComPtr.h"
#include "com/OleContainer.h"
#include "gdi/Metafile.h"
#include "win/Geometry.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A 32-bit top-down DIB section selected into a memory context, filled white.
struct Canvas
{
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    // The bitmap the fresh memory context came with. The destructor selects it back first, because
    // GDI does not delete a bitmap that is still selected into a context.
    HGDIOBJ old = nullptr;
    // Points straight into the DIB section's memory, so it is valid just as long as that bitmap
    // exists.
    uint32_t* bits = nullptr;
    // Also the row step of bits, since 32-bit pixels leave no padding at the end of a row.
    int width;

    Canvas(int w, int h) : width(w)
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        // A negative height makes the rows run from the top down, so bits[0] is the top left pixel
        // and At needs no flipping of y.
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* p = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint32_t*>(p);
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, bitmap);
        PatBlt(dc, 0, 0, w, h, WHITENESS);
    }
    ~Canvas()
    {
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    uint32_t At(int x, int y) const
    {
        // GDI may batch drawing calls; without the flush, a direct read of the memory could miss
        // the latest drawing.
        GdiFlush();
        // The mask drops the unused top byte. The rest reads as 0xRRGGBB, the reverse of a
        // COLORREF: RGB(255, 0, 0) comes back as 0xFF0000.
        return bits[y * width + x] & 0xFFFFFF;
    }
};

// A bitmap whose left half is red and right half blue, top row green.
HBITMAP TwoColourBitmap(int w, int h)
{
    Canvas canvas(w, h);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0)), blue = CreateSolidBrush(RGB(0, 0, 255)),
           green = CreateSolidBrush(RGB(0, 255, 0));
    const RECT left{0, 0, w / 2, h}, right{w / 2, 0, w, h}, top{0, 0, w, 1};
    FillRect(canvas.dc, &left, red);
    FillRect(canvas.dc, &right, blue);
    // Green is filled last because its row overlaps both halves. The row lets a test tell an
    // upright drawing from a flipped one.
    FillRect(canvas.dc, &top, green);
    DeleteObject(red);
    DeleteObject(blue);
    DeleteObject(green);
    // Takes the bitmap out of the context before it is handed on. A bitmap can be selected into
    // one context at a time, so the caller could neither select nor delete it otherwise.
    SelectObject(canvas.dc, canvas.old);
    HBITMAP result = canvas.bitmap;
    canvas.bitmap = CreateCompatibleBitmap(nullptr, 1, 1); // the canvas deletes this one instead
    // The previous line of drawing state was restored above, so this returns the context's first
    // bitmap again and the destructor's clean-up works unchanged on the 1 by 1 replacement.
    canvas.old = SelectObject(canvas.dc, canvas.bitmap);
    return result;
}

// Describes the bitmap without taking it over; who deletes it is settled by the own flag given to
// OleCreatePictureIndirect. The zeroed structure leaves the palette handle null.
PICTDESC BitmapDesc(HBITMAP bitmap)
{
    PICTDESC desc{};
    desc.cbSizeofstruct = sizeof desc;
    desc.picType = PICTYPE_BITMAP;
    desc.bmp.hbitmap = bitmap;
    return desc;
}

// Reads a property with no arguments. The result is returned without VariantClear, which suits the
// integer properties asked for here, as they own nothing.
VARIANT Get(IDispatch* object, DISPID id)
{
    VARIANT result;
    VariantInit(&result);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // EXPECT rather than ASSERT, because a fatal gtest assertion can't be used in a function that
    // returns a value.
    EXPECT_EQ(object->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK) << id;
    return result;
}
} // namespace

TEST(OlePicture, BitmapPictureReportsHandleTypeAndHimetricSizeThroughBothInterfaces)
{
    HBITMAP bitmap = TwoColourBitmap(30, 20);
    PICTDESC desc = BitmapDesc(bitmap);
    CComPtr<IPictureDisp> disp;
    // TRUE gives the bitmap to the picture, so the test itself never deletes it.
    ASSERT_EQ(OleCreatePictureIndirect(&desc, IID_IPictureDisp, TRUE, reinterpret_cast<void**>(&disp)), S_OK);
    CComPtr<IPicture> picture;
    ASSERT_EQ(disp->QueryInterface(IID_IPicture, reinterpret_cast<void**>(&picture)), S_OK);

    OLE_HANDLE handle = 0;
    SHORT type = 0;
    LONG width = 0, height = 0;
    EXPECT_EQ(picture->get_Handle(&handle), S_OK);
    EXPECT_EQ(reinterpret_cast<HBITMAP>(handle), bitmap);
    EXPECT_EQ(picture->get_Type(&type), S_OK);
    EXPECT_EQ(type, PICTYPE_BITMAP);
    EXPECT_EQ(picture->get_Width(&width), S_OK);
    EXPECT_EQ(picture->get_Height(&height), S_OK);
    // A HIMETRIC unit is 0.01 mm, 2540 to the inch, taken at 96 pixels per inch. MulDiv rounds to
    // nearest: 793.75 becomes 794 and 529.17 becomes 529.
    EXPECT_EQ(width, MulDiv(30, 2540, 96));  // 794
    EXPECT_EQ(height, MulDiv(20, 2540, 96)); // 529

    VARIANT v = Get(disp, DISPID_PICT_HANDLE);
    EXPECT_EQ(v.vt, VT_I8);
    EXPECT_EQ(reinterpret_cast<HBITMAP>(static_cast<intptr_t>(v.llVal)), bitmap); // no truncation of the pointer
    v = Get(disp, DISPID_PICT_TYPE);
    EXPECT_EQ(v.vt, VT_I2);
    EXPECT_EQ(v.iVal, PICTYPE_BITMAP);
    EXPECT_EQ(Get(disp, DISPID_PICT_WIDTH).lVal, width);
    EXPECT_EQ(Get(disp, DISPID_PICT_HEIGHT).lVal, height);

    // LPOLESTR points to writable characters, so the name sits in a string of its own and not in a
    // literal. It is also in lower case, which the lookup must accept.
    std::u16string name = u"height";
    LPOLESTR names[] = {name.data()};
    DISPID id = 0;
    EXPECT_EQ(disp->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    EXPECT_EQ(id, DISPID_PICT_HEIGHT);
}

TEST(OlePicture, RenderDrawsTheBitmapUprightAndScaled)
{
    HBITMAP bitmap = TwoColourBitmap(10, 10);
    PICTDESC desc = BitmapDesc(bitmap);
    CComPtr<IPicture> picture;
    ASSERT_EQ(OleCreatePictureIndirect(&desc, IID_IPicture, TRUE, reinterpret_cast<void**>(&picture)), S_OK);
    // Render's source rectangle is in these HIMETRIC units with y running upwards from the bottom
    // edge. Upright drawing therefore starts at h with height -h.
    LONG w = 0, h = 0;
    picture->get_Width(&w);
    picture->get_Height(&h);

    Canvas canvas(40, 40);
    // The whole picture, upright, at twice its size from (5, 5).
    ASSERT_EQ(picture->Render(canvas.dc, 5, 5, 20, 20, 0, h, w, -h, nullptr), S_OK);
    // Each source pixel covers two by two target pixels: the green row fills y 5 and 6, red spans
    // x 5 to 14 and blue x 15 to 24. The target ends before 25, so (24, 24) is its last pixel.
    EXPECT_EQ(canvas.At(5, 5), 0x00FF00u);   // the green top row stays on top
    EXPECT_EQ(canvas.At(6, 10), 0xFF0000u);  // red left
    EXPECT_EQ(canvas.At(20, 20), 0x0000FFu); // blue right
    EXPECT_EQ(canvas.At(24, 24), 0x0000FFu);
    EXPECT_EQ(canvas.At(25, 25), 0xFFFFFFu); // nothing outside the target
    EXPECT_EQ(canvas.At(4, 4), 0xFFFFFFu);

    // Through the late-bound interface: the right half only, into (30, 30, 10, 10).
    CComPtr<IDispatch> disp;
    ASSERT_EQ(picture->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&disp)), S_OK);
    std::vector<VARIANT> args(10);
    // The values stand in Render's parameter order. The width is w - w / 2 so that an odd unit
    // isn't lost: 10 pixels give w = 265, split into 132 and 133.
    const LONGLONG values[10] = {
        static_cast<LONGLONG>(reinterpret_cast<intptr_t>(canvas.dc)), 30, 30, 10, 10, w / 2, h, w - w / 2, -h, 0};
    for (int i = 0; i < 10; ++i)
    {
        // DISPPARAMS holds its arguments last first, so values[0], the device context, goes to
        // args[9] and the null bounds go to args[0].
        VariantInit(&args[9 - i]);
        args[9 - i].vt = VT_I8;
        args[9 - i].llVal = values[i];
    }
    DISPPARAMS params{args.data(), nullptr, 10, 0};
    ASSERT_EQ(disp->Invoke(DISPID_PICT_RENDER, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK);
    // The leftmost target column is already blue, which shows that the source offset was honoured.
    // Row 35 lies clear of the green row at the top.
    EXPECT_EQ(canvas.At(30, 35), 0x0000FFu);
    EXPECT_EQ(canvas.At(39, 39), 0x0000FFu);
}

TEST(OlePicture, MetafilePictureTakesItsSizeFromTheFrameAndPlaysIntoTheTarget)
{
    const RECT frame{0, 0, 2540, 1270}; // one inch by half an inch
    HDC meta = CreateEnhMetaFile(nullptr, nullptr, &frame, nullptr);
    ASSERT_NE(meta, nullptr);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    // At 96 pixels per inch the frame is 96 by 48 pixels, so this square fills its left half and
    // the right half stays undrawn.
    const RECT left{0, 0, 48, 48};
    FillRect(meta, &left, red);
    DeleteObject(red);
    // Closing ends the recording and its device context, and gives the handle that the picture is
    // made from.
    HENHMETAFILE metafile = CloseEnhMetaFile(meta);
    ASSERT_NE(metafile, nullptr);

    PICTDESC desc{};
    desc.cbSizeofstruct = sizeof desc;
    desc.picType = PICTYPE_ENHMETAFILE;
    desc.emf.hemf = metafile;
    CComPtr<IPicture> picture;
    ASSERT_EQ(OleCreatePictureIndirect(&desc, IID_IPicture, FALSE, reinterpret_cast<void**>(&picture)), S_OK);
    SHORT type = 0;
    LONG w = 0, h = 0;
    DWORD attributes = 0;
    picture->get_Type(&type);
    picture->get_Width(&w);
    picture->get_Height(&h);
    picture->get_Attributes(&attributes);
    EXPECT_EQ(type, PICTYPE_ENHMETAFILE);
    EXPECT_EQ(w, 2540);
    EXPECT_EQ(h, 1270);
    EXPECT_EQ(attributes & PICTURE_SCALABLE, static_cast<DWORD>(PICTURE_SCALABLE));

    Canvas canvas(100, 50);
    // The target has the frame's size at 96 pixels per inch, so drawing is one to one: x = 47 is
    // the last red column and x = 60 keeps the canvas's white.
    ASSERT_EQ(picture->Render(canvas.dc, 0, 0, 96, 48, 0, h, w, -h, nullptr), S_OK);
    EXPECT_EQ(canvas.At(2, 2), 0xFF0000u);
    EXPECT_EQ(canvas.At(47, 47), 0xFF0000u);
    EXPECT_EQ(canvas.At(60, 10), 0xFFFFFFu);

    // Not owned: the metafile outlives the picture.
    picture.Release();
    EXPECT_EQ(GetObjectType(metafile), static_cast<DWORD>(OBJ_ENHMETAFILE));
    DeleteEnhMetaFile(metafile);
}

TEST(OlePicture, AnOwningPictureDeletesItsBitmapAndAnotherLeavesIt)
{
    for (const BOOL own : {TRUE, FALSE})
    {
        HBITMAP bitmap = TwoColourBitmap(4, 4);
        PICTDESC desc = BitmapDesc(bitmap);
        // A plain pointer, so that the one reference is dropped at a known point, before the
        // handle is examined.
        IPicture* picture = nullptr;
        ASSERT_EQ(OleCreatePictureIndirect(&desc, IID_IPicture, own, reinterpret_cast<void**>(&picture)), S_OK);
        picture->Release();
        // GetObjectType gives 0 for a handle that no longer names an object. After the owning
        // round the bitmap is gone, so the test deletes it just in the other round.
        EXPECT_EQ(GetObjectType(bitmap), own ? 0u : static_cast<DWORD>(OBJ_BITMAP)) << own;
        if (!own)
            DeleteObject(bitmap);
    }
}

TEST(OlePicture, BadDescriptionsAndRequestsAreRefusedWithoutTakingTheHandle)
{
    HBITMAP bitmap = TwoColourBitmap(4, 4);
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    // Starts as a non-null value so that the first refusal can be seen to clear it.
    void* out = reinterpret_cast<void*>(1);

    EXPECT_EQ(OleCreatePictureIndirect(nullptr, IID_IPicture, TRUE, &out), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(OleCreatePictureIndirect(nullptr, IID_IPicture, TRUE, nullptr), E_POINTER);

    PICTDESC desc = BitmapDesc(bitmap);
    // Smaller than the structure really is, so the size field alone must cause the refusal.
    desc.cbSizeofstruct = 4;
    EXPECT_EQ(OleCreatePictureIndirect(&desc, IID_IPicture, TRUE, &out), E_INVALIDARG);
    desc = BitmapDesc(nullptr);
    EXPECT_EQ(OleCreatePictureIndirect(&desc, IID_IPicture, TRUE, &out), E_INVALIDARG);
    desc = BitmapDesc(reinterpret_cast<HBITMAP>(brush)); // a handle of another kind
    EXPECT_EQ(OleCreatePictureIndirect(&desc, IID_IPicture, TRUE, &out), E_INVALIDARG);
    desc = BitmapDesc(bitmap);
    desc.picType = PICTYPE_ICON;
    EXPECT_EQ(OleCreatePictureIndirect(&desc, IID_IPicture, TRUE, &out), E_INVALIDARG);
    desc.picType = PICTYPE_ENHMETAFILE;
    // The mismatch the other way round: a real bitmap handle described as an enhanced metafile.
    desc.emf.hemf = bitmap;
    EXPECT_EQ(OleCreatePictureIndirect(&desc, IID_IPicture, TRUE, &out), E_INVALIDARG);
    desc = BitmapDesc(bitmap);
    // The description is sound this time and just the interface is unsupported. Even with TRUE for
    // ownership, the failed call must leave the bitmap alone.
    EXPECT_EQ(OleCreatePictureIndirect(&desc, IID_IOleObject, TRUE, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    // Nothing was made, so the caller still holds the bitmap.
    EXPECT_EQ(GetObjectType(bitmap), static_cast<DWORD>(OBJ_BITMAP));

    CComPtr<IPicture> picture;
    // From here the picture owns the bitmap, which is why only the brush is deleted at the end.
    ASSERT_EQ(OleCreatePictureIndirect(&desc, IID_IPicture, TRUE, reinterpret_cast<void**>(&picture)), S_OK);
    EXPECT_EQ(picture->Render(nullptr, 0, 0, 10, 10, 0, 100, 100, -100, nullptr), E_INVALIDARG);
    Canvas canvas(4, 4);
    // A source width of 0 has no scale to draw at, so it is refused even with a good device
    // context.
    EXPECT_EQ(picture->Render(canvas.dc, 0, 0, 4, 4, 0, 100, 0, -100, nullptr), E_INVALIDARG);
    DeleteObject(brush);
}

TEST(OlePicture, ReleasingAMediumFreesItsBitmapOrMetafile)
{
    HBITMAP bitmap = TwoColourBitmap(4, 4);
    // Zeroing leaves pUnkForRelease null, which makes ReleaseStgMedium free the handle itself
    // rather than leave that to another object.
    STGMEDIUM medium{};
    medium.tymed = TYMED_GDI;
    medium.hBitmap = bitmap;
    ReleaseStgMedium(&medium);
    EXPECT_EQ(GetObjectType(bitmap), 0u);
    EXPECT_EQ(medium.tymed, static_cast<DWORD>(TYMED_NULL));

    // With no file name the metafile is kept in memory, and with no frame its size is taken from
    // what gets drawn.
    HDC meta = CreateEnhMetaFile(nullptr, nullptr, nullptr, nullptr);
    Rectangle(meta, 0, 0, 5, 5);
    HENHMETAFILE metafile = CloseEnhMetaFile(meta);
    medium.tymed = TYMED_ENHMF;
    medium.hEnhMetaFile = metafile;
    ReleaseStgMedium(&medium);
    EXPECT_EQ(GetObjectType(metafile), 0u);
}
