// GDI+ metafiles: recorded through a graphics and its device context into a stream or a file,
// they play back as drawn directly and serve as images; the bytes reach the stream only whole;
// what cannot be recorded or read is refused without a crash.
#include "gdi/GdiPlusMetafile.h"
#include "com/HGlobal.h"
#include "gdi/Metafile.h"
#include "testsupport/TempRoot.h"
#include "win/Geometry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace Gdiplus;

namespace
{
// Draws one fixed picture straight onto a memory bitmap and again through a recording metafile,
// then compares the results pixel by pixel. DrawPicture supplies the picture, Surface the bitmap
// with readable pixels, and FullStream a stream that runs out of room. A recording reaches its
// stream or file when the Graphics drawing on it ends, so the inner blocks must close before
// anything is read back. Loading starts at the stream's current position, which is why Rewind
// comes first.
constexpr int kW = 40;
constexpr int kH = 30;

// A white kW by kH memory bitmap selected into its own context. The pixels behind `bits` belong to
// the bitmap and are gone once the destructor has run.
struct Surface
{
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    uint32_t* bits = nullptr;

    Surface()
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = kW;
        // The negative height stores the top row first, so pixel (x, y) is found at index y * kW +
        // x.
        info.bmiHeader.biHeight = -kH;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* p = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint32_t*>(p);
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, bitmap);
        RECT all{0, 0, kW, kH};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    ~Surface()
    {
        // A bitmap cannot be deleted while a context holds it, so the old one goes back in first.
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    // Copies the pixels without their top byte, which is no part of the colour and may differ
    // between drawing paths. 0xFFC80000 and 0x00C80000 both become 0xC80000 and compare equal.
    std::vector<uint32_t> Pixels() const
    {
        // Rows of 32-bit pixels need no padding, so the kW * kH = 1200 values lie in one run.
        std::vector<uint32_t> v(bits, bits + kW * kH);
        for (uint32_t& p : v)
            p &= 0xFFFFFF;
        return v;
    }
};

// GDI drawing through the graphics' context, then GDI+ drawing on the graphics.
void DrawPicture(Graphics& graphics)
{
    {
        // The inner block gives the context back before GDI+ draws again; a graphics is busy while
        // its context is out.
        GraphicsDC dc(graphics);
        // A failed ASSERT only leaves this helper with a plain return, so the function has to be
        // void and the calling test carries on.
        ASSERT_NE(nullptr, dc.Get());
        HGDIOBJ oldBrush = SelectObject(dc.Get(), GetStockObject(GRAY_BRUSH));
        Rectangle(dc.Get(), 2, 3, 25, 20);
        SelectObject(dc.Get(), oldBrush);
        // FillRect leaves out the right and bottom edges: the bar covers columns 5 to 34 and rows
        // 22 to 26. Pixel checks further down count on these numbers.
        RECT bar{5, 22, 35, 27};
        FillRect(dc.Get(), &bar, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    SolidBrush red(Color(255, 200, 0, 0));
    ASSERT_EQ(Ok, graphics.FillEllipse(&red, 18, 4, 18, 14));
}

uint64_t StreamSize(IStream* stream)
{
    // STATFLAG_NONAME leaves the name out, so there is no string to free afterwards.
    STATSTG stat{};
    stream->Stat(&stat, STATFLAG_NONAME);
    return stat.cbSize.QuadPart;
}

void Rewind(IStream* stream)
{
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
}

// A stream over memory that refuses every write once `room` bytes were written.
class FullStream : public IStream
{
public:
    // TRUE ties the memory block to the inner stream, so the one Release in the destructor frees
    // both.
    explicit FullStream(ULONG room) : m_room(room) { CreateStreamOnHGlobal(nullptr, TRUE, &m_inner); }
    ~FullStream() { m_inner->Release(); }
    STDMETHODIMP QueryInterface(REFIID, void** object) override
    {
        *object = this;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    // Only counts and never deletes, because the test keeps the object on its stack and reads the
    // count through Refs.
    STDMETHODIMP_(ULONG) Release() override { return --m_refs; }
    STDMETHODIMP Read(void* pv, ULONG cb, ULONG* read) override { return m_inner->Read(pv, cb, read); }
    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* written) override
    {
        if (written)
            *written = 0;
        // A write that does not fit is refused whole and uses up no room. With 96 bytes left, a
        // write of 97 stores nothing and a later one of 96 still succeeds.
        if (cb > m_room)
            return STG_E_MEDIUMFULL;
        m_room -= cb;
        return m_inner->Write(pv, cb, written);
    }
    STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override
    {
        return m_inner->Seek(move, origin, position);
    }
    STDMETHODIMP SetSize(ULARGE_INTEGER size) override { return m_inner->SetSize(size); }
    STDMETHODIMP CopyTo(IStream* to, ULARGE_INTEGER cb, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override
    {
        return m_inner->CopyTo(to, cb, read, written);
    }
    STDMETHODIMP Commit(DWORD flags) override { return m_inner->Commit(flags); }
    STDMETHODIMP Revert() override { return m_inner->Revert(); }
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Stat(STATSTG* stat, DWORD flags) override { return m_inner->Stat(stat, flags); }
    STDMETHODIMP Clone(IStream**) override { return E_NOTIMPL; }
    ULONG Refs() const { return m_refs; }

private:
    IStream* m_inner = nullptr;
    ULONG m_room;
    // Starts at 1 for the test's own hold, so a count of 2 means one further holder.
    std::atomic<ULONG> m_refs{1};
};
} // namespace

// Follows one picture through the whole cycle: recorded, drawn from the metafile that recorded it,
// loaded from the stream, and played through a GDI handle. The three full-size results must match
// the direct drawing exactly.
TEST(GdiPlusMetafile, RecordedIntoAStreamPlaysBackAsDrawnDirectly)
{
    Surface direct;
    {
        Graphics graphics(direct.dc);
        DrawPicture(graphics);
    }
    IStream* stream = nullptr;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    {
        Metafile recording(stream, direct.dc, Rect(0, 0, kW, kH), MetafileFrameUnitPixel, EmfTypeEmfPlusDual,
                           u"picture");
        ASSERT_EQ(Ok, recording.GetLastStatus());
        {
            Graphics graphics(&recording);
            ASSERT_EQ(Ok, graphics.GetLastStatus());
            Graphics second(&recording);
            EXPECT_EQ(WrongState, second.GetLastStatus()) << "one graphics records";
            DrawPicture(graphics);
            EXPECT_EQ(0u, StreamSize(stream)) << "nothing is written before the recording ends";
            // There is no handle to give out until the recording has ended.
            EXPECT_EQ(nullptr, recording.GetHENHMETAFILE());
        }
        ASSERT_GT(StreamSize(stream), 0u);
        // The recorded metafile is an image at once.
        Surface played;
        Graphics onto(played.dc);
        ASSERT_EQ(Ok, onto.DrawImage(&recording, 0, 0, kW, kH));
        EXPECT_EQ(direct.Pixels(), played.Pixels());
        Graphics again(&recording);
        EXPECT_EQ(WrongState, again.GetLastStatus()) << "a finished picture takes no more drawing";
    }

    // Read back from the stream: an image of the frame's size in the metafile format.
    Rewind(stream);
    Metafile read(stream);
    // The test lets go of the stream straight after loading; the draws below have to work without
    // its reference.
    stream->Release();
    ASSERT_EQ(Ok, read.GetLastStatus());
    EXPECT_EQ(static_cast<UINT>(kW), read.GetWidth());
    EXPECT_EQ(static_cast<UINT>(kH), read.GetHeight());
    GUID format{};
    read.GetRawFormat(&format);
    const GUID emf = {0xB96B3CAC, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
    EXPECT_TRUE(IsEqualGUID(emf, format));
    Surface played;
    {
        Graphics onto(played.dc);
        // No size is given, so the picture comes out at its own size. Equal pixels therefore also
        // prove that the frame kept its scale.
        ASSERT_EQ(Ok, onto.DrawImage(&read, 0, 0));
    }
    EXPECT_EQ(direct.Pixels(), played.Pixels());

    // Its handle plays the same, and the left half of the frame fills the surface twice as wide.
    HENHMETAFILE handle = read.GetHENHMETAFILE();
    ASSERT_NE(nullptr, handle);
    Surface byHandle;
    const RECT all{0, 0, kW, kH};
    PlayEnhMetaFile(byHandle.dc, handle, &all);
    EXPECT_EQ(direct.Pixels(), byHandle.Pixels());
    // The handle is the test's to delete. `read` is drawn again below, so deleting the handle must
    // not take the metafile with it.
    DeleteEnhMetaFile(handle);
    Surface half;
    {
        Graphics onto(half.dc);
        // The source is columns 0 to 19 at full height, spread over 40 columns: x doubles and y
        // stays.
        ASSERT_EQ(Ok, onto.DrawImage(&read, Rect(0, 0, kW, kH), 0, 0, kW / 2, kH, UnitPixel));
    }
    // The picture starts at (2, 3), so the corner is white in both.
    EXPECT_EQ(direct.Pixels()[0], half.Pixels()[0]);
    // Row 24 lies inside the bar's rows 22 to 26. Column 12 comes from source column 6, just right
    // of the bar's left edge at 5, which doubles to 10.
    EXPECT_EQ(0x000000u, half.Pixels()[24 * kW + 12]) << "the bar's left end, doubled";
    // Column 2 comes from source column 1, which is left of the bar.
    EXPECT_EQ(0xFFFFFFu, half.Pixels()[24 * kW + 2]);
}

TEST(GdiPlusMetafile, RecordedIntoAFileThatReadsBack)
{
    quarnet::test::TempDir dir;
    const std::string path = dir.File("picture.emf");
    // Widens the path char by char, which is right only for ASCII paths.
    const std::u16string wide(path.begin(), path.end());
    {
        Metafile recording(wide.c_str(), nullptr, Rect(0, 0, kW, kH), MetafileFrameUnitPixel, EmfTypeEmfPlusDual);
        ASSERT_EQ(Ok, recording.GetLastStatus());
        // Declared after the recording and so destroyed before it; the file is complete when the
        // block closes.
        Graphics graphics(&recording);
        DrawPicture(graphics);
    }
    HENHMETAFILE file = GetEnhMetaFile(path.c_str());
    ASSERT_NE(nullptr, file);
    ENHMETAHEADER header{};
    ASSERT_NE(0u, GetEnhMetaFileHeader(file, sizeof(header), &header));
    // 40 * 2540 / 96 = 1058.3, so the right edge is 1058 hundredths of a millimetre.
    EXPECT_EQ(MulDiv(kW, 2540, 96), header.rclFrame.right) << "the pixel frame in 0.01 mm";
    DeleteEnhMetaFile(file);
    Metafile read(wide.c_str());
    EXPECT_EQ(Ok, read.GetLastStatus());
    EXPECT_EQ(static_cast<UINT>(kW), read.GetWidth());
}

// Collects the status of several bad constructor calls in one table, then tries bytes that are no
// metafile and uses of a metafile that is still recording.
TEST(GdiPlusMetafile, WhatCannotBeRecordedOrReadIsRefused)
{
    quarnet::test::TempDir dir;
    IStream* stream = nullptr;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    const Rect frame(0, 0, kW, kH);
    struct Case
    {
        const char* what;
        Status status;
    };
    // The test does not create the directory `gone`, so the file cannot be opened for writing.
    const std::string gone = dir.File("gone/a.emf");
    const std::u16string goneWide(gone.begin(), gone.end());
    const Case cases[] = {
        {"unwritable file",
         Metafile(goneWide.c_str(), nullptr, frame, MetafileFrameUnitPixel, EmfTypeEmfPlusDual).GetLastStatus()},
        {"no stream",
         Metafile(static_cast<IStream*>(nullptr), nullptr, frame, MetafileFrameUnitPixel, EmfTypeEmfPlusDual)
             .GetLastStatus()},
        {"unknown unit",
         Metafile(stream, nullptr, frame, static_cast<MetafileFrameUnit>(7), EmfTypeEmfPlusDual).GetLastStatus()},
        {"unknown type",
         Metafile(stream, nullptr, frame, MetafileFrameUnitPixel, static_cast<EmfType>(9)).GetLastStatus()},
        {"huge frame", Metafile(stream, nullptr, Rect(0, 0, 1 << 30, 10), MetafileFrameUnitPixel, EmfTypeEmfPlusDual)
                           .GetLastStatus()},
        {"missing file", Metafile(u"/nonexistent/a.emf").GetLastStatus()},
        {"null handle", Metafile(static_cast<HENHMETAFILE>(nullptr), TRUE).GetLastStatus()},
    };
    // Matched to `cases` by index: a new case needs its status at the same place here.
    const Status expected[] = {Win32Error,       InvalidParameter, InvalidParameter, InvalidParameter,
                               InvalidParameter, FileNotFound,     InvalidParameter};
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(expected[i], cases[i].status) << cases[i].what;
    EXPECT_FALSE(std::filesystem::exists(gone));
    // The unit, type and frame cases were all given this stream, so an early write by one of them
    // would show in its size.
    EXPECT_EQ(0u, StreamSize(stream)) << "refused recordings write nothing";

    // Bytes that are no metafile: a stream of text.
    const char text[] = "not a metafile at all";
    ULONG written = 0;
    // sizeof counts the closing zero too, so 22 bytes are written. The write leaves the position
    // at the end, hence the Rewind before loading.
    stream->Write(text, sizeof(text), &written);
    Rewind(stream);
    Metafile garbage(stream);
    EXPECT_EQ(UnknownImageFormat, garbage.GetLastStatus());
    stream->Release();

    // A picture is no bitmap: encoders refuse it, drawing it while it records is refused.
    IStream* target = nullptr;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &target));
    Metafile recording(target, nullptr, frame, MetafileFrameUnitPixel, EmfTypeEmfPlusDual);
    Surface surface;
    Graphics onto(surface.dc);
    // No Graphics was ever opened on the recording, yet it already counts as unfinished and cannot
    // be drawn.
    EXPECT_EQ(WrongState, onto.DrawImage(&recording, 0, 0, kW, kH));
    CLSID png{};
    EXPECT_NE(Ok, recording.Save(target, &png));
    // The recording lives on to the end of the test, so it depends on a reference of its own from
    // here.
    target->Release();
}

// Lets the final write fail and checks three things: the error is reported, the stream's reference
// is dropped, and the position returns to where the recording began.
TEST(GdiPlusMetafile, AStreamThatRefusesTheBytesIsPutBackAndReleased)
{
    // The lead takes 4 of the 100 bytes, which leaves 96, too few for the recorded picture.
    FullStream stream(100);
    const char lead[] = "lead";
    ULONG written = 0;
    ASSERT_EQ(S_OK, stream.Write(lead, 4, &written));
    {
        Metafile recording(&stream, nullptr, Rect(0, 0, kW, kH), MetafileFrameUnitPixel, EmfTypeEmfPlusDual);
        ASSERT_EQ(Ok, recording.GetLastStatus());
        EXPECT_EQ(2u, stream.Refs()) << "held while recording";
        {
            Graphics graphics(&recording);
            DrawPicture(graphics);
            HDC dc = nullptr;
            // The flat functions are called here because they return a status for each step, which
            // the wrapper's destructor cannot do.
            ASSERT_EQ(Ok, GdipGetDC(graphics.nativeGraphics, &dc));
            HDC other = nullptr;
            EXPECT_EQ(ObjectBusy, GdipGetDC(graphics.nativeGraphics, &other));
            EXPECT_EQ(InvalidParameter, GdipReleaseDC(graphics.nativeGraphics, nullptr));
            // The refused release of a null context above left the real one out, so this one still
            // succeeds.
            EXPECT_EQ(Ok, GdipReleaseDC(graphics.nativeGraphics, dc));
            // Deleting the graphics ends the recording and writes it out, so the full stream shows
            // up as this call's status.
            EXPECT_EQ(Win32Error, GdipDeleteGraphics(graphics.nativeGraphics));
            // The graphics is gone despite the error. Without the null, the wrapper's destructor
            // would delete it a second time.
            graphics.nativeGraphics = nullptr;
        }
        // The reference is given back as soon as the write fails, while `recording` still exists.
        EXPECT_EQ(1u, stream.Refs());
    }
    LARGE_INTEGER zero{};
    ULARGE_INTEGER position{};
    // Moving by zero from the current place only reports the position. 4 means just after the
    // lead.
    stream.Seek(zero, STREAM_SEEK_CUR, &position);
    EXPECT_EQ(4u, position.QuadPart) << "the stream is where it was";
}

TEST(GdiPlusMetafile, AnImageFromAStreamOfMetafileBytesIsTheMetafile)
{
    Surface direct;
    {
        Graphics graphics(direct.dc);
        DrawPicture(graphics);
    }
    IStream* stream = nullptr;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    {
        Metafile recording(stream, direct.dc, Rect(0, 0, kW, kH), MetafileFrameUnitPixel, EmfTypeEmfPlusDual);
        Graphics graphics(&recording);
        DrawPicture(graphics);
    }
    Rewind(stream);
    // FromStream returns an object the caller must delete. It is asked for a plain Image and has
    // to recognise the metafile from the bytes.
    std::unique_ptr<Image> image(Image::FromStream(stream));
    ASSERT_EQ(Ok, image->GetLastStatus());
    GUID format{};
    image->GetRawFormat(&format);
    const GUID emf = {0xB96B3CAC, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
    EXPECT_TRUE(IsEqualGUID(emf, format));
    EXPECT_EQ(static_cast<UINT>(kW), image->GetWidth());
    Surface played;
    {
        Graphics onto(played.dc);
        ASSERT_EQ(Ok, onto.DrawImage(image.get(), 0, 0, kW, kH));
    }
    EXPECT_EQ(direct.Pixels(), played.Pixels());

    // Damaged metafile bytes load as nothing.
    const LARGE_INTEGER at{{16, 0}};
    // Overwrites bytes 16 to 23 and then keeps only the first 40, fewer than an enhanced metafile
    // header takes. The first 16 bytes stay as they were, so the data still begins like a
    // metafile.
    stream->Seek(at, STREAM_SEEK_SET, nullptr);
    stream->Write("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8, nullptr);
    ULARGE_INTEGER cut{};
    cut.QuadPart = 40;
    stream->SetSize(cut);
    Rewind(stream);
    std::unique_ptr<Image> damaged(Image::FromStream(stream));
    EXPECT_NE(Ok, damaged->GetLastStatus());
    // The wrapper object exists even after a failed load, but holds no native image.
    EXPECT_EQ(nullptr, damaged->nativeImage);
    stream->Release();
}

TEST(GdiPlusMetafile, APlainMetafileContextRecordsWhatGdiDrawsAndPlaysItWhereItWasDrawn)
{
    // A null name keeps the recording in memory. CloseMetaFile then ends the context and returns
    // the metafile in its place.
    HDC plain = CreateMetaFile(nullptr);
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ(static_cast<DWORD>(OBJ_METADC), GetObjectType(plain));
    RECT bar{5, 22, 35, 27};
    FillRect(plain, &bar, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    HMETAFILE metafile = CloseMetaFile(plain);
    ASSERT_NE(nullptr, metafile);
    Surface played;
    ASSERT_TRUE(PlayMetaFile(played.dc, metafile));
    // No mapping is set, so recorded coordinates play back as pixels: column 5 is the bar's first
    // and column 4 is still white.
    EXPECT_EQ(0x000000u, played.Pixels()[24 * kW + 5]);
    EXPECT_EQ(0xFFFFFFu, played.Pixels()[24 * kW + 4]);
    EXPECT_TRUE(DeleteMetaFile(metafile));
    // An enhanced recording is no plain one.
    HDC enhanced = CreateEnhMetaFile(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(static_cast<DWORD>(OBJ_ENHMETADC), GetObjectType(enhanced));
    EXPECT_EQ(nullptr, CloseMetaFile(enhanced));
    // The refused CloseMetaFile must leave the enhanced context open, because it is properly
    // closed only here.
    DeleteEnhMetaFile(CloseEnhMetaFile(enhanced));
}
