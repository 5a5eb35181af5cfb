// Controls in documents: made by ProgID with the document as their container, saved into
// ActiveX parts with a picture, and started again from their state when the document opens.

#include "TestControl.h"
#include "WordTestHelpers.h"

#include "gdi/Metafile.h"
#include "gdi/Picture.h"
#include "testsupport/TempRoot.h"
#include "win/Error.h"
#include "win/Registry.h"
#include "word/Package.h"

#include <pugixml.hpp>

namespace quarnet::word::test
{
namespace
{
using namespace dispid;

// Takes test controls through insertion, saving, closing and reopening, then opens the saved
// package to compare its parts with what the control was given. The controls log the calls they
// receive in ControlCalls, a list the tests share with them, so it is cleared before a start whose
// exact sequence is to be compared. RegisteredTestControls has to be in scope while a class is to
// be found; one test lets it go to see what remains of a control without its class. The last test
// needs no document: it hands an object that offers only IDataObject straight to
// DrawControlPicture.
CComPtr<IDispatch> Documents()
{
    IDispatch* app = nullptr;
    EXPECT_EQ(GetApplication(&app), S_OK);
    auto documents = Obj(app, AppDocuments);
    if (app)
        app->Release();
    return documents;
}

// A document "Before  after" with a control of the class between the two words.
CComPtr<IDispatch> DocumentWithControl(const char16_t* progId, CComPtr<IDispatch>& shape)
{
    auto doc = Obj(Documents(), DocsAdd);
    Put(Obj(doc, DocContent), RangeText, Var(u"Before  after"));
    // Position 7 lies between the two spaces, so the text becomes "Before ", the control's
    // character, " after".
    auto at = Obj(doc, DocRange, {7, 7});
    // The arguments go by position: the range is the eighth, so the six optional ones between it
    // and the ProgID are passed as missing.
    auto shapes = Obj(doc, DocInlineShapes);
    // (assigned through the raw pointer: the smart pointer's move assignment does not compile)
    shape = Obj(shapes, InlineShapesAddOLEObject,
                {Var(progId), Var::Missing(), Var::Missing(), Var::Missing(), Var::Missing(), Var::Missing(),
                 Var::Missing(), Var(at.p)})
                .p;
    return doc;
}

// Leaves the caller's doc pointer null and returns the document read anew from the file, so
// whatever a test finds afterwards has come through the saved package.
CComPtr<IDispatch> Reopen(CComPtr<IDispatch>& doc, const std::string& path)
{
    Get(doc, DocSaveAs, {Var(com::Utf8ToUtf16(path))});
    Get(doc, DocClose, {Var(0)});
    doc.Release();
    return Obj(Documents(), DocsOpen, {Var(com::Utf8ToUtf16(path))});
}

// Locals are destroyed in reverse order, so the document and shape pointers let go before the
// classes are unregistered and the folder and root go away.
TEST(WordControls, StorageControlIsSitedFirstAndReopensWithItsUserDataAndPicture)
{
    quarnet::test::ScopedQuarnetRoot root;
    quarnet::test::TempDir dir;
    RegisteredTestControls classes;
    CComPtr<IDispatch> shape;
    auto doc = DocumentWithControl(u"Quarnet.TestStorageControl", shape);
    // The site comes before the control starts, and its container is the document.
    EXPECT_EQ(ControlCalls(),
              (std::vector<std::string>{"SetClientSite", "container answers _Document", "InitNew(storage)"}));
    EXPECT_EQ(Get(shape, InlineShapeWidth).Double(), 144.0); // the control's extent, 2 by 1 inches
    EXPECT_EQ(Get(shape, InlineShapeHeight).Double(), 72.0);
    auto format = Obj(shape, InlineShapeOLEFormat);
    EXPECT_EQ(Get(format, OLEFormatClassType).Utf8(), "Quarnet.TestStorageControl");
    // Member 1 is the value the control has to carry through the file; it is read back after
    // reopening.
    Put(Obj(format, OLEFormatObject), 1, Var(u"Kiln 4"));
    EXPECT_EQ(Get(Obj(shape, InlineShapeRange), RangeStart).Long(), 7);

    const std::string path = dir.File("control.docx");
    auto reopened = Reopen(doc, path);
    auto shapes = Obj(reopened, DocInlineShapes);
    ASSERT_EQ(Get(shapes, InlineShapesCount).Long(), 1);
    auto again = Obj(shapes, InlineShapesItem, {1});
    EXPECT_EQ(Get(Obj(again, InlineShapeRange), RangeStart).Long(), 7);
    auto againFormat = Obj(again, InlineShapeOLEFormat);
    EXPECT_EQ(Get(againFormat, OLEFormatClassType).Utf8(), "Quarnet.TestStorageControl");
    // Cleared after the document is open and before the object is asked for. The full start
    // sequence expected below therefore also shows that opening alone does not start the control;
    // that happens when OLEFormatObject is read.
    ControlCalls().clear();
    auto control = Obj(againFormat, OLEFormatObject);
    EXPECT_EQ(ControlCalls(),
              (std::vector<std::string>{"SetClientSite", "container answers _Document", "Load(storage)"}));
    EXPECT_EQ(Get(control, 1).Utf8(), "Kiln 4");
    EXPECT_EQ(Get(control, 2).Utf8(), "user data of Kiln 4");

    // In the package: the ActiveX part names the class and its persistence, its binary is a
    // compound file, and the picture is the control's drawing at its extent.
    const Package package = Package::FromFile(path);
    pugi::xml_document ocx;
    const std::string& ocxText = package.Get("word/activeX/activeX1.xml");
    ASSERT_TRUE(ocx.load_buffer(ocxText.data(), ocxText.size()));
    // pugixml does not resolve namespaces, so the attribute is looked up with its prefix as part
    // of the name.
    EXPECT_STREQ(ocx.document_element().attribute("ax:classid").value(), "{6D1C0E2A-7B33-4F0E-9E51-2A6B1C4D7E01}");
    EXPECT_STREQ(ocx.document_element().attribute("ax:persistence").value(), "persistStorage");
    EXPECT_EQ(package.Get("word/activeX/activeX1.bin").substr(0, 8),
              std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    EXPECT_NE(package.Get("word/document.xml").find("v:imagedata"), std::string::npos);
    std::string png;
    // Keeps the last PNG found, which is enough for a document with a single picture.
    for (const auto& [name, bytes] : package.Parts())
        if (name.starts_with("word/media/") && name.ends_with(".png"))
            png = bytes;
    gdi::Picture picture;
    ASSERT_TRUE(gdi::DecodePicture(reinterpret_cast<const uint8_t*>(png.data()), png.size(), picture));
    // 2 by 1 inches at 96 pixels an inch.
    EXPECT_EQ(picture.width, 192);
    EXPECT_EQ(picture.height, 96);
    auto pixel = [&](int x, int y)
    {
        // Rows are stride bytes apart and a pixel takes 4 or 3 bytes, depending on the format the
        // decoder chose.
        const uint8_t* p =
            &picture.pixels[static_cast<size_t>(y) * static_cast<size_t>(picture.stride) +
                            static_cast<size_t>(x) * (picture.format == gdi::PictureFormat::Bgra32 ? 4 : 3)];
        // The bytes lie in the order blue, green, red; packing them as 0xRRGGBB turns 0, 0, 255
        // into 0xFF0000.
        return (p[2] << 16) | (p[1] << 8) | p[0];
    };
    // Both samples lie on the middle row, well inside the left and right halves, away from the
    // edges and the change of colour.
    EXPECT_EQ(pixel(10, 48), 0xFF0000);
    EXPECT_EQ(pixel(180, 48), 0x0000FF);
    Get(reopened, DocClose, {Var(0)});
}

TEST(WordControls, StreamOnlyControlIsSavedAsItsStream)
{
    quarnet::test::ScopedQuarnetRoot root;
    quarnet::test::TempDir dir;
    RegisteredTestControls classes;
    CComPtr<IDispatch> shape;
    auto doc = DocumentWithControl(u"Quarnet.TestStreamControl", shape);
    // Only the last call is compared: the control must be initialised through its stream
    // interface, not a storage.
    EXPECT_EQ(ControlCalls().back(), "InitNew(stream)");
    Put(Obj(Obj(shape, InlineShapeOLEFormat), OLEFormatObject), 1, Var(u"AB"));
    const std::string path = dir.File("stream.docx");
    auto reopened = Reopen(doc, path);
    const Package package = Package::FromFile(path);
    EXPECT_NE(package.Get("word/activeX/activeX1.xml").find("persistStreamInit"), std::string::npos);
    // The part is the bare stream, here "AB" as little-endian UTF-16 with no header. The length 4
    // is given because the literal would otherwise end at its first zero byte.
    EXPECT_EQ(package.Get("word/activeX/activeX1.bin"), std::string("A\0B\0", 4));
    auto control =
        Obj(Obj(Obj(Obj(reopened, DocInlineShapes), InlineShapesItem, {1}), InlineShapeOLEFormat), OLEFormatObject);
    EXPECT_EQ(Get(control, 1).Utf8(), "AB");
    Get(reopened, DocClose, {Var(0)});
}

TEST(WordControls, ControlsOfUnknownClassesOrWithDamagedStateAreKeptAndShownByTheirPicture)
{
    quarnet::test::TempDir dir;
    const std::string path = dir.File("kept.docx");
    // Declared outside the block so that the state can still be compared after the classes and
    // their root are gone.
    std::string savedState;
    {
        quarnet::test::ScopedQuarnetRoot root;
        RegisteredTestControls classes;
        CComPtr<IDispatch> shape;
        auto doc = DocumentWithControl(u"Quarnet.TestStorageControl", shape);
        Put(Obj(Obj(shape, InlineShapeOLEFormat), OLEFormatObject), 1, Var(u"kept"));
        Get(doc, DocSaveAs, {Var(com::Utf8ToUtf16(path))});
        Get(doc, DocClose, {Var(0)});
        savedState = Package::FromFile(path).Get("word/activeX/activeX1.bin");
    }
    // Without the class: the object cannot start, but it stays, and a save keeps its state.
    quarnet::test::ScopedQuarnetRoot root;
    auto doc = Obj(Documents(), DocsOpen, {Var(com::Utf8ToUtf16(path))});
    auto format = Obj(Obj(Obj(doc, DocInlineShapes), InlineShapesItem, {1}), InlineShapeOLEFormat);
    // With the class no longer registered there is no ProgID to report, so the class identifier
    // stands in for it.
    EXPECT_EQ(Get(format, OLEFormatClassType).Utf8(), "{6D1C0E2A-7B33-4F0E-9E51-2A6B1C4D7E01}");
    // Invoke returns the failure and its text for checking, where a plain read is used for calls
    // that should succeed.
    Result r = Invoke(format, OLEFormatObject, DISPATCH_PROPERTYGET, {});
    EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
    EXPECT_NE(r.error.find("is not available"), std::string::npos) << r.error;
    const std::string copy = dir.File("copy.docx");
    Get(doc, DocSaveAs, {Var(com::Utf8ToUtf16(copy))});
    Get(doc, DocClose, {Var(0)});
    const Package package = Package::FromFile(copy);
    // The failed start must not touch the stored state: the copy has to match it byte for byte.
    EXPECT_EQ(package.Get("word/activeX/activeX1.bin"), savedState);
    EXPECT_NE(package.Get("word/document.xml").find("v:imagedata"), std::string::npos);

    // With the class but a damaged compound file: a clear error, the document stays usable.
    RegisteredTestControls classes;
    // A copy, because the package read above is const.
    Package damaged = package;
    // Eight signature bytes and eight more characters make 16, far short of a compound file's
    // 512-byte header. The signature is right, so the damage shows only when the storage is
    // opened. The space also ends the \xE1 escape, which would otherwise swallow the "da" as hex
    // digits.
    damaged.Put("word/activeX/activeX1.bin", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 damaged", 16));
    const std::string damagedPath = dir.File("damaged.docx");
    damaged.ToFile(damagedPath);
    // Opening the document succeeds; the damaged state is noticed only when the object is asked
    // for.
    auto broken = Obj(Documents(), DocsOpen, {Var(com::Utf8ToUtf16(damagedPath))});
    auto brokenFormat = Obj(Obj(Obj(broken, DocInlineShapes), InlineShapesItem, {1}), InlineShapeOLEFormat);
    Result damagedResult = Invoke(brokenFormat, OLEFormatObject, DISPATCH_PROPERTYGET, {});
    EXPECT_EQ(damagedResult.hr, DISP_E_EXCEPTION);
    EXPECT_NE(damagedResult.error.find("saved state cannot be read"), std::string::npos) << damagedResult.error;
    // The control's character is still in its place between the two spaces.
    EXPECT_EQ(Get(Obj(broken, DocContent), RangeText).Utf8(), "Before \x01 after\r");
    Get(broken, DocClose, {Var(0)});
}

// An object that draws only through its data object, as report controls do for the word
// processor: an enhanced metafile (green) or, in its other kind, a bitmap (half yellow).
class DataOnlyObject : public IDataObject
{
public:
    // The medium given here is the single kind the object will deliver; requests for others are
    // refused.
    explicit DataOnlyObject(DWORD tymed) : tymed_(tymed) {}
    // Answers for no view interface, which leaves the caller only the data object to draw from.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IDataObject)
            return E_NOINTERFACE;
        *ppv = static_cast<IDataObject*>(this);
        return S_OK;
    }
    // The counts are fixed because the object lives on the test's stack: Release never deletes it,
    // and it must outlive whoever uses it.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetData(FORMATETC* format, STGMEDIUM* medium) override
    {
        // Recorded before the check, so refused requests show up too and the test can see which
        // medium was tried first.
        requests.push_back(format->tymed);
        // Compared as a whole, not as a bit mask: a request that combines several media is refused
        // even if this one is among them.
        if (format->tymed != tymed_)
            return DV_E_FORMATETC;
        // With no release object named, the receiver owns the metafile or bitmap and frees it with
        // the medium.
        medium->pUnkForRelease = nullptr;
        medium->tymed = tymed_;
        if (tymed_ == TYMED_ENHMF)
        {
            // The frame is in hundredths of a millimetre: 10 mm is about 38 pixels at 96 an inch,
            // the size of the rectangle filled below.
            const RECT frame{0, 0, 1000, 1000};
            HDC meta = CreateEnhMetaFile(nullptr, nullptr, &frame, nullptr);
            HBRUSH green = CreateSolidBrush(RGB(0, 200, 0));
            const RECT all{0, 0, 38, 38};
            FillRect(meta, &all, green);
            DeleteObject(green);
            medium->hEnhMetaFile = CloseEnhMetaFile(meta);
            return S_OK;
        }
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bitmap = CreateBitmap(4, 2, 1, 32, nullptr);
        HGDIOBJ old = SelectObject(dc, bitmap);
        // A bitmap created without initial bits has undefined contents, so it is painted white all
        // over before the left half is coloured.
        PatBlt(dc, 0, 0, 4, 2, WHITENESS);
        HBRUSH yellow = CreateSolidBrush(RGB(255, 255, 0));
        // Columns 0 and 1 of 4, over both rows.
        const RECT left{0, 0, 2, 2};
        FillRect(dc, &left, yellow);
        DeleteObject(yellow);
        // The bitmap has to leave the device context before it is handed out, since a bitmap can
        // be selected into only one context at a time.
        SelectObject(dc, old);
        DeleteDC(dc);
        medium->hBitmap = bitmap;
        return S_OK;
    }
    STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryGetData(FORMATETC* format) override { return format->tymed == tymed_ ? S_OK : DV_E_FORMATETC; }
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    STDMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP DUnadvise(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

    // The media asked for, in order, including those refused.
    std::vector<DWORD> requests;

private:
    DWORD tymed_;
};

TEST(WordControls, AnObjectWithoutAViewIsDrawnFromItsDataObject)
{
    // 914400 EMU to the inch divided by 96 pixels.
    constexpr long long kEmuPerPixel = 9525;
    struct Case
    {
        DWORD tymed;
        uint8_t r, g, b;   // the colour at the left
        bool rightIsWhite; // the bitmap's right half
    };
    for (const Case& c : {Case{TYMED_ENHMF, 0, 200, 0, false}, Case{TYMED_GDI, 255, 255, 0, true}})
    {
        // A new object for each case, so its list of requests starts empty.
        DataOnlyObject object(c.tymed);
        const std::string png = DrawControlPicture(&object, 40 * kEmuPerPixel, 20 * kEmuPerPixel);
        ASSERT_FALSE(png.empty()) << c.tymed;
        gdi::Picture picture;
        ASSERT_TRUE(gdi::DecodePicture(reinterpret_cast<const uint8_t*>(png.data()), png.size(), picture));
        ASSERT_EQ(picture.width, 40);
        ASSERT_EQ(picture.height, 20);
        // The lookup below counts three bytes to a pixel, so another format must stop the test
        // here.
        ASSERT_EQ(picture.format, gdi::PictureFormat::Bgr24);
        auto at = [&](int x, int y) { return &picture.pixels[static_cast<size_t>(y * picture.stride + x * 3)]; };
        // Stretched over the whole extent.
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{19, 19}})
        {
            // The 4 by 2 bitmap is stretched tenfold to 40 by 20, so yellow fills columns 0 to 19
            // and (19, 19) is its last pixel.
            EXPECT_EQ(at(x, y)[2], c.r) << c.tymed;
            EXPECT_EQ(at(x, y)[1], c.g) << c.tymed;
            EXPECT_EQ(at(x, y)[0], c.b) << c.tymed;
        }
        // Blue tells the cases apart: it is 255 in white but 0 in both the green and the yellow.
        EXPECT_EQ(at(39, 10)[0], c.rightIsWhite ? 255 : 0) << c.tymed;
        // The metafile is asked for first.
        EXPECT_EQ(object.requests.front(), static_cast<DWORD>(TYMED_ENHMF));
    }

    // An object that renders nothing gives no picture.
    DataOnlyObject neither(TYMED_HGLOBAL);
    // This object refuses the metafile and the bitmap alike, and the result is an empty string
    // instead of a blank picture.
    EXPECT_TRUE(DrawControlPicture(&neither, 10 * kEmuPerPixel, 10 * kEmuPerPixel).empty());
}
} // namespace
} // namespace quarnet::word::test
