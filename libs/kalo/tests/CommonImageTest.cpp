// Pictures decoded from streams (CCommonImage), the "visual_data" record of document streams and
// the visual-layer settings with their unit conversions and stored keys.
#include "kalo/core/CommonImage.h"

#include "basalt/CustomException.h"
#include "basalt/DIBWrapper.h"
#include "basalt/IStreamBinary.h"
#include "basalt/OStreamBinary.h"
#include "com/HGlobal.h"
#include "gdi/Picture.h"
#include "kalo/core/KaloVisualLayerInfo.h"
#include "kalo/core/StreamDocument.h"
#include "kalo/core/TemperatureUnit.h"
#include "testsupport/TempRoot.h"
#include "win/Exception.h"
#include "win/Registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace quarnet;
using namespace quarnet::test;

// The pixels repeat a byte ramp in steps of 7 that wraps at 256, so byte 36 is 252 and byte 37 is
// 3. The checks are EXPECT because ASSERT cannot be used in a function that returns a value.
std::vector<uint8_t> EncodedPicture(int width, int height, quarnet::gdi::PictureType type)
{
    quarnet::gdi::Picture p;
    EXPECT_TRUE(p.Allocate(width, height, quarnet::gdi::PictureFormat::Bgr24));
    for (size_t i = 0; i < p.pixels.size(); ++i)
        p.pixels[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(quarnet::gdi::EncodePicture(p, type, bytes));
    return bytes;
}

// A COM stream over a copy of the bytes.
struct MemoryStream
{
    explicit MemoryStream(const std::vector<uint8_t>& bytes)
    {
        // CreateStreamOnHGlobal needs a movable block, which has to be locked to get an address
        // for the copy. Empty input skips the copy but still gets a stream.
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
        if (!bytes.empty())
            std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
        GlobalUnlock(block);
        // TRUE hands the block to the stream, so the Release in the destructor frees it and
        // nothing here calls GlobalFree.
        CreateStreamOnHGlobal(block, TRUE, &stream);
    }
    ~MemoryStream() { stream->Release(); }
    ::IStream* stream = nullptr;
};

// Returns an empty string when the load succeeds, otherwise the message of the exception. Only
// CCustomException is caught, so another kind of exception escapes and fails the calling test.
std::string LoadError(CCommonImage& image, const std::vector<uint8_t>& bytes)
{
    MemoryStream s(bytes);
    try
    {
        image.LoadBitmap(s.stream);
        return "";
    }
    catch (CCustomException* e)
    {
        // The text is copied before Delete, because the message belongs to the exception object.
        std::string text = e->m_message.GetString();
        e->Delete();
        return text;
    }
}

TEST(CommonImageTest, DecodesPicturesAndReportsBrokenOnes)
{
    for (const auto type : {quarnet::gdi::PictureType::Png, quarnet::gdi::PictureType::Jpeg})
    {
        CCommonImage image;
        EXPECT_EQ(image.IsEmpty(), 1);
        // An empty error text means that nothing was thrown; the size checks below then show that
        // the picture was really decoded.
        EXPECT_EQ(LoadError(image, EncodedPicture(64, 48, type)), "");
        EXPECT_EQ(image.IsEmpty(), 0);
        EXPECT_EQ(image.GetWidth(), 64);
        EXPECT_EQ(image.GetHeight(), 48);
        EXPECT_EQ(image.GetPath(), "");
    }

    std::vector<uint8_t> truncated = EncodedPicture(64, 48, quarnet::gdi::PictureType::Png);
    truncated.resize(truncated.size() / 2);
    // Three kinds of damage: a PNG cut to half its bytes, a stream with no bytes at all, and ten
    // bytes of plain text.
    const std::vector<uint8_t> broken[] = {truncated, {}, {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'g'}};
    for (const auto& bytes : broken)
    {
        CCommonImage image;
        const std::string error = LoadError(image, bytes);
        // rfind with position 0 can match only at the start, so this is a prefix test; the error
        // code after the prefix may differ between the three inputs.
        EXPECT_EQ(error.rfind("Failed to create gdiplus bitmap from stream, gdiplus error: ", 0), 0u) << error;
        // A failed load must leave the image empty.
        EXPECT_EQ(image.IsEmpty(), 1);
    }
}

TEST(CommonImageTest, CreateBitmapOfAPictureIsItsBackground)
{
    CCommonImage image;
    ASSERT_EQ(LoadError(image, EncodedPicture(640, 480, quarnet::gdi::PictureType::Png)), "");
    CDC screen;
    screen.Attach(CreateCompatibleDC(nullptr));
    // A colour DC: the compatible bitmap of a bare memory DC would be monochrome.
    BITMAPINFO info{};
    // The positional values follow BITMAPINFOHEADER: a 2 x 2 bitmap with one plane and 32 bits per
    // pixel.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP colour = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(screen, colour);

    // The 640 x 480 picture is fitted into a 160 x 160 box with its proportions kept: the scale is
    // 160 / 640 = 0.25, so the height becomes 480 * 0.25 = 120, as checked below.
    HBITMAP bitmap = image.CreateBitmap(CSize(160, 160), &screen, 1, RGB(90, 80, 70));
    ASSERT_NE(bitmap, nullptr);
    BITMAP size{};
    GetObject(bitmap, sizeof size, &size);
    EXPECT_EQ(size.bmWidth, 160);
    EXPECT_EQ(size.bmHeight, 120);
    CDC reader;
    reader.Attach(CreateCompatibleDC(nullptr));
    HGDIOBJ readerOld = SelectObject(reader, bitmap);
    // The first, the centre and the last pixel of the 160 x 120 bitmap all have the colour passed
    // to CreateBitmap, although the source picture is a ramp of other values.
    for (const POINT p : {POINT{0, 0}, POINT{80, 60}, POINT{159, 119}})
        EXPECT_EQ(reader.GetPixel(p.x, p.y), RGB(90, 80, 70));
    // Each bitmap is taken out of its context before it is deleted, since GDI does not delete a
    // selected one.
    SelectObject(reader, readerOld);
    reader.DeleteDC();
    DeleteObject(bitmap);
    SelectObject(screen, old);
    screen.DeleteDC();
    DeleteObject(colour);
}

using Writer = std::function<void(IOStream&)>;

// A document whose "preview_picture" record holds what the writer puts there.
CString PreviewDocument(const TempDir& dir, const Writer& preview)
{
    // The writer runs inside two nested composites, the document and its preview, and both are
    // closed here, so a writer adds only its own records. The output stream ends with this
    // function, before a caller opens the path.
    const std::string path = dir.File("preview.zvk");
    COStreamBinary out(path.c_str());
    out.BeginRecordOut("zvk_document");
    out.BeginCompositeOut();
    out.BeginRecordOut("preview_picture");
    out.BeginCompositeOut();
    preview(out);
    out.EndCompositeOut();
    out.EndCompositeOut();
    return CString(path.c_str());
}

TEST(CommonImageTest, ReadVisualDataTakesTheFirstPicture)
{
    // The two pictures differ in size, 8 x 6 and 4 x 4, so the size of the result tells which
    // record was read. The caption in front of them shows that other records are passed over.
    TempDir dir;
    const auto first = EncodedPicture(8, 6, quarnet::gdi::PictureType::Png);
    const auto second = EncodedPicture(4, 4, quarnet::gdi::PictureType::Png);
    const CString path = PreviewDocument(dir,
                                         [&](IOStream& out)
                                         {
                                             out.BeginRecordOut("caption");
                                             out.WriteStr("north wall");
                                             out.BeginRecordOut("visual_data");
                                             out.WriteBin(first.data(), int(first.size()), IOStream::e_PackNone);
                                             out.BeginRecordOut("visual_data");
                                             out.WriteBin(second.data(), int(second.size()), IOStream::e_PackNone);
                                         });
    CIStreamBinary in(path.GetString());
    StreamDocumentReader reader(&in);
    reader.SeekRecord("preview_picture");
    std::unique_ptr<CDIBWrapper> dib(ReadVisualData(reader));
    ASSERT_NE(dib, nullptr);
    ASSERT_NE(dib->GetInfo(), nullptr);
    EXPECT_EQ(dib->GetInfo()->bmiHeader.biWidth, 8);
    // A DIB height may be negative for rows stored top-down, so only its magnitude is compared.
    EXPECT_EQ(std::abs(dib->GetInfo()->bmiHeader.biHeight), 6);
}

TEST(CommonImageTest, ReadVisualDataFailures)
{
    TempDir dir;
    // Each case writes a different preview. The flag tells a fault in the record itself (missing,
    // empty or of the wrong type), which must be a CArchiveException, from bytes that are present
    // but cannot be decoded.
    const struct
    {
        const char* what;
        Writer write;
        bool archive; // else the decoder's own exception
    } cases[] = {
        {"no picture", [](IOStream& out) { out.BeginRecordOut("caption"), out.WriteStr("x"); }, true},
        {"empty", [](IOStream& out) { out.BeginRecordOut("visual_data"), out.WriteBin("", 0); }, true},
        {"not binary", [](IOStream& out) { out.BeginRecordOut("visual_data"), out.WriteInt(1); }, true},
        {"not a picture", [](IOStream& out) { out.BeginRecordOut("visual_data"), out.WriteBin("abc", 3); }, false},
    };
    for (const auto& c : cases)
    {
        const CString path = PreviewDocument(dir, c.write);
        CIStreamBinary in(path.GetString());
        StreamDocumentReader reader(&in);
        reader.SeekRecord("preview_picture");
        try
        {
            // The result is deleted so that a call which wrongly succeeds leaks nothing before the
            // failure is recorded.
            delete ReadVisualData(reader);
            ADD_FAILURE() << c.what << " must throw";
        }
        catch (CException* e)
        {
            // The catch takes the base class, and the cast then tells the two kinds apart; a null
            // result is the expected one for the case "not a picture".
            auto* archive = dynamic_cast<CArchiveException*>(e);
            EXPECT_EQ(archive != nullptr, c.archive) << c.what;
            if (archive)
            {
                EXPECT_EQ(archive->m_cause, CArchiveException::badIndex) << c.what;
                EXPECT_NE(archive->m_strFileName.Find("preview.zvk"), -1) << c.what;
            }
            e->Delete();
        }
    }
}

// Selects the display unit (0 Kelvin, 1 Celsius, 2 Fahrenheit) as the program does at start-up.
void UseUnit(const char* unit)
{
    // The callers pass the letters C, K or F, not a number. The value goes to the current user's
    // registry, so it outlasts this function and the test has to remove it.
    HKEY key = nullptr;
    RegCreateKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\Vantrel\\Common\\Temperature", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                   &key, nullptr);
    // The size of a REG_SZ value includes the terminating zero, hence the + 1.
    RegSetValueEx(key, "Unit", 0, REG_SZ, reinterpret_cast<const BYTE*>(unit), DWORD(std::strlen(unit) + 1));
    RegCloseKey(key);
    LoadTemperatureSettings();
}

TEST(CommonImageTest, VisualLayerInfoKeepsItsFieldsAndStoresCelsius)
{
    TempDir dir;
    const std::string path = dir.File("layer.bin");
    // The range below is entered and saved under Celsius, which fixes what 20 and 35 mean in the
    // file.
    UseUnit("C");
    {
        CKaloVisualLayerInfo info;
        info.m_sourceWidth = 640;
        info.m_kaloRectBottom = 300;
        info.m_extraOffsetY = -4;
        info.m_extraZoom = 1.25;
        info.m_alphaLevel = 128;
        info.m_msxAlpha = 0.5;
        info.m_opaqueRangeType = 2;
        info.m_opaqueRangeMin = 20;
        info.m_opaqueRangeMax = 35;
        info.m_oneKaloColor = 1;
        // The writer lives in this inner scope, so it is destroyed before the loop below opens the
        // same file for reading.
        COStreamBinary out(path.c_str());
        info.Save(&out);
        // An alpha level out of range keeps its low 8 bits.
        out.BeginRecordOut("alpha_level");
        // This record follows the saved settings as a separate one, so Load does not take it and
        // the test reads it by hand: 300 - 256 = 44.
        out.WriteInt(300);
    }
    // The same stored 20 to 35 degrees Celsius in each display unit: 20 + 273.15 = 293.15 Kelvin,
    // and 20 * 9 / 5 + 32 = 68 Fahrenheit.
    const struct
    {
        const char* unit;
        double min, max;
    } cases[] = {{"C", 20, 35}, {"K", 293.15, 308.15}, {"F", 68, 95}};
    for (const auto& c : cases)
    {
        // The unit is switched before the settings are loaded, because the conversion of the range
        // happens during Load.
        UseUnit(c.unit);
        CKaloVisualLayerInfo info;
        CIStreamBinary in(path.c_str());
        CString name;
        // The caller consumes the record's name first; Load then reads only the contents.
        ASSERT_TRUE(in.BeginRecordIn(name));
        EXPECT_EQ(name, "kalo_visual_layer_info");
        info.Load(&in);
        EXPECT_EQ(info.m_sourceWidth, 640);
        EXPECT_EQ(info.m_kaloRectBottom, 300);
        EXPECT_EQ(info.m_extraOffsetY, -4);
        EXPECT_DOUBLE_EQ(info.m_extraZoom, 1.25);
        EXPECT_DOUBLE_EQ(info.m_msxAlpha, 0.5);
        EXPECT_EQ(info.m_opaqueRangeType, 2);
        EXPECT_NEAR(info.m_opaqueRangeMin, c.min, 1e-9) << c.unit;
        EXPECT_NEAR(info.m_opaqueRangeMax, c.max, 1e-9) << c.unit;
        EXPECT_EQ(info.m_oneKaloColor, 1);
        // Still the saved level, because the extra record has not been read yet.
        EXPECT_EQ(info.m_alphaLevel, 128);
        EXPECT_TRUE(info.IsDirty());
        ASSERT_TRUE(in.BeginRecordIn(name));
        // LoadImpl handles a single record whose name has already been read, here the extra alpha
        // level.
        info.LoadImpl(&in, name);
        EXPECT_EQ(info.m_alphaLevel, 44);
    }
    // Removes the stored unit and initialises the units again, so that the last case, Fahrenheit,
    // does not carry over into later tests.
    RegDeleteKey(HKEY_CURRENT_USER, "SOFTWARE\\Vantrel\\Common\\Temperature");
    InitTemperatureUnits();
}

} // namespace
