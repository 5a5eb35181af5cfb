// The earlier report system's placeholder: its properties and what marks it dirty, the earlier
// system's binary stream (good and damaged), the key/value stream and the storage with its user
// data, settings taken from the earlier system's options object, a picture shown once, its place
// in a saved document, and the gallery picture of a placeholder.
#include "skandor_addin/content/LegacyPlaceHolder.h"

#include "ClipartTestSupport.h"
#include "DibCanvas.h"
#include "com/Activation.h"
#include "com/AtlCom.h"
#include "com/ComBSTR.h"
#include "com/HGlobal.h"
#include "gdi/Gdi.h"
#include "gdi/Picture.h"
#include "testsupport/TempRoot.h"
#include "win/Registry.h"
#include "word/Word.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace quarnet
{
namespace
{
using SkandorLegacy542::CLegacyPlaceHolder;
using namespace word::dispid;
using wordcall::Arg;

// Creates the control straight from its class, so most tests here need no registration. Creation
// also looks for the earlier system's options object, which a later test makes use of.
CComPtr<ILegacyPlaceHolder> NewPlaceHolder()
{
    CComPtr<ILegacyPlaceHolder> holder;
    EXPECT_EQ(
        com::CreateComObject<CLegacyPlaceHolder>(nullptr, IID_ILegacyPlaceHolder, reinterpret_cast<void**>(&holder)),
        S_OK);
    return holder;
}

// Reaches members that the interface does not offer. The cast is valid only for objects made from
// this class, and it adds no reference, so the holder must stay alive while the pointer is used.
CLegacyPlaceHolder* ControlOf(ILegacyPlaceHolder* holder)
{
    return static_cast<CLegacyPlaceHolder*>(holder);
}

// IsDirty answers S_OK for changed and S_FALSE for unchanged. Both are success codes, so the
// result has to be compared with S_OK itself.
bool IsDirty(ILegacyPlaceHolder* holder)
{
    CComPtr<IPersistStreamInit> persist;
    EXPECT_EQ(holder->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist)), S_OK);
    return persist->IsDirty() == S_OK;
}

// Saving with the clear flag set is how a container resets the dirty state. The stream is thrown
// away.
void MarkClean(ILegacyPlaceHolder* holder)
{
    CComPtr<IPersistStreamInit> persist;
    ASSERT_EQ(holder->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist)), S_OK);
    CComPtr<::IStream> scratch;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &scratch), S_OK);
    ASSERT_EQ(persist->Save(scratch, TRUE), S_OK);
}

// The length is taken from the BSTR, which is 0 for a null one, so null becomes an empty text.
std::string Utf8(BSTR text)
{
    return com::Utf16ToUtf8(std::u16string(text ? text : u"", SysStringLen(text)));
}

std::string TextString(ILegacyPlaceHolder* holder, const char* id)
{
    CComBSTR value;
    EXPECT_EQ(holder->get_TextString(CComBSTR(id), &value), S_OK);
    return !value ? "<none>" : Utf8(value);
}

// The earlier system's stream, written piece by piece.
class LegacyStreamBytes
{
public:
    // Numbers go out in the machine's own byte order. The pieces return the object, so a stream is
    // written as one chain of calls.
    LegacyStreamBytes& U32(uint32_t value) { return Raw(&value, sizeof value); }
    LegacyStreamBytes& I16(int16_t value) { return Raw(&value, sizeof value); }
    // A typed value is a 16-bit variant type followed by its data. I4(2) gives six bytes: VT_I4,
    // then the number 2.
    LegacyStreamBytes& I4(int32_t value) { return I16(VT_I4).U32(static_cast<uint32_t>(value)); }
    // A true value is written as -1 in 16 bits, the form of VARIANT_TRUE.
    LegacyStreamBytes& Bool(bool value) { return I16(VT_BOOL).I16(value ? -1 : 0); }
    LegacyStreamBytes& Text(const std::u16string& text)
    {
        // The count is in bytes and includes the closing NUL: "Building A" has 10 characters, so
        // (10 + 1) * 2 = 22.
        I16(VT_BSTR).U32(static_cast<uint32_t>((text.size() + 1) * 2));
        return Raw(text.c_str(), (text.size() + 1) * 2);
    }
    // A text whose byte count is the given one, followed by that many bytes.
    LegacyStreamBytes& TextOfCount(uint32_t count)
    {
        I16(VT_BSTR).U32(count);
        // The count is followed by as many bytes as it claims, so a refusal comes from the count
        // itself and not from a stream that ends early.
        bytes.append(count, '\0');
        return *this;
    }
    LegacyStreamBytes& Raw(const void* data, size_t size)
    {
        bytes.append(static_cast<const char*>(data), size);
        return *this;
    }
    std::string bytes;
};

// A whole old stream: extent 3000 x 2000 and the type.
LegacyStreamBytes OldStream(int32_t type, bool customImage = true)
{
    // The order is fixed: a leading number, the extent, the type, then two texts and a flag. The
    // texts turn up later as the strings "Infrared" and "Collection", the flag as "CustomImage".
    LegacyStreamBytes s;
    s.U32(0x12345678).U32(3000).U32(2000).I4(type).Text(u"C:\\images\\ir_001.img").Text(u"Building A");
    return s.Bool(customImage);
}

// The stream is returned rewound to its start, ready for Load.
CComPtr<::IStream> StreamOf(const std::string& bytes)
{
    CComPtr<::IStream> stream;
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    return stream;
}

// Passes the result of Load on unchecked, since the damaged streams are expected to fail.
HRESULT LoadStream(ILegacyPlaceHolder* holder, ::IStream* stream)
{
    CComPtr<IPersistStreamInit> persist;
    EXPECT_EQ(holder->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist)), S_OK);
    return persist->Load(stream);
}

using LegacyCanvas = test::DibCanvas;

// A PNG file of one colour (0xRRGGBB).
void WriteSolidPng(const std::string& path, int width, int height, DWORD rgb)
{
    gdi::Picture picture;
    ASSERT_TRUE(picture.Allocate(width, height, gdi::PictureFormat::Bgr24));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Rows are a stride apart, which may be more than width * 3 bytes, so the offset must
            // not be computed from the width.
            uint8_t* p = &picture.pixels[static_cast<size_t>(y) * picture.stride + static_cast<size_t>(x) * 3];
            // Bgr24 stores blue first: 0xFF0000 is written as 00 00 FF.
            p[0] = static_cast<uint8_t>(rgb);
            p[1] = static_cast<uint8_t>(rgb >> 8);
            p[2] = static_cast<uint8_t>(rgb >> 16);
        }
    std::vector<uint8_t> png;
    ASSERT_TRUE(gdi::EncodePicture(picture, gdi::PictureType::Png, png));
    // The temporary file object closes at the end of the statement, so the picture is complete on
    // disk when the function returns.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
}

// The earlier system's options object: answers what it was given, refuses the rest.
class FakeLegacyOptions : public ILegacyOptions
{
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_ILegacyOptions)
        {
            *ppv = static_cast<ILegacyOptions*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override { return --m_refs; } // lives on the test's stack
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
    // Decides whether the settings are taken at all. With false, a new placeholder keeps its
    // defaults.
    STDMETHODIMP get_Activate(VARIANT_BOOL* v) override { return Give(v, active ? VARIANT_TRUE : VARIANT_FALSE); }
    STDMETHODIMP put_Activate(VARIANT_BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP get_Width(LONG* v) override { return Give(v, width); }
    STDMETHODIMP put_Width(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP get_Heigth(LONG* v) override { return Give(v, height); }
    STDMETHODIMP put_Heigth(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP get_AutoSizeX(VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP put_AutoSizeX(VARIANT_BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP get_AutoSizeY(VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP put_AutoSizeY(VARIANT_BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP get_ColorBack(LONG* v) override { return Give(v, LONG(0x123456)); }
    STDMETHODIMP put_ColorBack(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP get_ColorText(LONG*) override { return E_FAIL; } // not answered: the default stays
    STDMETHODIMP put_ColorText(LONG) override { return E_NOTIMPL; }
    // The caller owns the string it gets. The assignment doubles as the check that the allocation
    // worked.
    STDMETHODIMP get_Caption(BSTR* v) override { return (*v = SysAllocString(u"From options")) ? S_OK : E_FAIL; }
    STDMETHODIMP put_Caption(BSTR) override { return E_NOTIMPL; }
    STDMETHODIMP get_TextString(BSTR, BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP put_TextString(BSTR, BSTR) override { return E_NOTIMPL; }
    // The cast to LONG is needed because Give deduces one type from both arguments, and a plain 2
    // would be an int.
    STDMETHODIMP TextStringCount(LONG* v) override { return Give(v, LONG(2)); }
    // Index 0 gives the type and any other index the collection. The count of 2 keeps callers to 0
    // and 1.
    STDMETHODIMP TextStringByIndex(LONG index, BSTR* id, BSTR* value) override
    {
        *id = SysAllocString(index == 0 ? u"Type" : u"Collection");
        *value = SysAllocString(index == 0 ? u"eImageVisual" : u"Site 7");
        return S_OK;
    }
    STDMETHODIMP get_PicturePath(BSTR*) override { return E_FAIL; }
    STDMETHODIMP put_PicturePath(BSTR) override { return E_NOTIMPL; }
    STDMETHODIMP get_DeletePictureAfterUse(VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP put_DeletePictureAfterUse(VARIANT_BOOL) override { return E_NOTIMPL; }

    // Public, so that a test can change the answers between two placeholders.
    bool active = true;
    LONG width = 200;
    LONG height = 100;

private:
    // Both arguments must have exactly the same type, or the template does not match.
    template <class T> static HRESULT Give(T* out, T value)
    {
        *out = value;
        return S_OK;
    }
    // Starts at 1 and is never used to delete, so extra or missing releases don't touch the object
    // on the stack.
    ULONG m_refs = 1;
};

// Hands out one existing object instead of creating new ones, so the test keeps hold of the
// options that the control will ask.
class FakeLegacyOptionsFactory : public IClassFactory
{
public:
    explicit FakeLegacyOptionsFactory(FakeLegacyOptions& options) : m_options(options) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IClassFactory)
        {
            *ppv = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are constants: the factory lives on the test's stack and must not be deleted by a
    // release.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown*, REFIID riid, void** ppv) override
    {
        // The reference for the caller is added in the QueryInterface of the options object.
        return m_options.QueryInterface(riid, ppv);
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }

private:
    FakeLegacyOptions& m_options;
};
} // namespace

TEST(LegacyPlaceHolder, PropertiesChangeOnlyWhenTheyDifferAndMarkTheControlDirty)
{
    CComPtr<ILegacyPlaceHolder> holder = NewPlaceHolder();
    LONG width = 0;
    ASSERT_EQ(holder->get_Width(&width), S_OK);
    // Just positive, as the default in pixels follows from an extent and is not fixed here.
    EXPECT_GT(width, 0);
    ULONG version = 0;
    CComPtr<ILegacyReportSystemVersion> versions;
    ASSERT_EQ(holder->QueryInterface(IID_ILegacyReportSystemVersion, reinterpret_cast<void**>(&versions)), S_OK);
    ASSERT_EQ(versions->GetRSVersion(&version), S_OK);
    EXPECT_EQ(version, 0x052A0000u);

    // Setting the present value again must not mark the control dirty, or opening a report would
    // ask to save it. Auto size is expected not to mark it even though its value changes.
    const struct
    {
        const char* what;
        std::function<void(ILegacyPlaceHolder*)> change;
        bool dirty;
    } cases[] = {
        {"the width it reports", [&](ILegacyPlaceHolder* h) { h->put_Width(width); }, false},
        {"another width", [&](ILegacyPlaceHolder* h) { h->put_Width(width + 10); }, true},
        {"the same caption", [](ILegacyPlaceHolder* h) { h->put_Caption(CComBSTR("Infrared Image")); }, false},
        {"another caption", [](ILegacyPlaceHolder* h) { h->put_Caption(CComBSTR("Visual image")); }, true},
        {"the same back colour", [](ILegacyPlaceHolder* h) { h->put_ColorBack(0xFFFFFF); }, false},
        {"another text colour", [](ILegacyPlaceHolder* h) { h->put_ColorText(0x0000FF); }, true},
        {"auto size", [](ILegacyPlaceHolder* h) { h->put_AutoSizeX(VARIANT_TRUE); }, false},
        {"a text string", [](ILegacyPlaceHolder* h) { h->put_TextString(CComBSTR("Type"), CComBSTR("x")); }, true},
    };
    for (const auto& c : cases)
    {
        // Every case starts from the same caption and a clean control. "another caption" would
        // otherwise leave its text to the cases after it, and any change would leave the control
        // dirty.
        holder->put_Caption(CComBSTR("Infrared Image"));
        MarkClean(holder);
        c.change(holder);
        EXPECT_EQ(c.dirty, IsDirty(holder)) << c.what;
    }

    // An empty value removes the id.
    holder->put_TextString(CComBSTR("Infrared"), CComBSTR("a.img"));
    EXPECT_EQ("a.img", TextString(holder, "Infrared"));
    holder->put_TextString(CComBSTR("Infrared"), CComBSTR(""));
    EXPECT_EQ("<none>", TextString(holder, "Infrared"));
    // "Type" is left over from the last case of the table. "Infrared" is gone from the list and
    // does not stay on as an id with an empty value.
    EXPECT_EQ(std::vector<std::u16string>{u"Type"}, ControlOf(holder)->GetTextStringIds());
}

// The three interfaces number their members separately. Id 1 is the width on the placeholder, the
// version on the second interface and the data storage on the third, so each needs an Invoke of
// its own.
TEST(LegacyPlaceHolder, EachInterfaceDispatchesItsOwnMembers)
{
    CComPtr<ILegacyPlaceHolder> holder = NewPlaceHolder();
    holder->put_Width(120);
    DISPPARAMS none{};
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(holder->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, 120);

    CComPtr<ILegacyReportSystemVersion> version;
    ASSERT_EQ(holder->QueryInterface(IID_ILegacyReportSystemVersion, reinterpret_cast<void**>(&version)), S_OK);
    // The result held a plain number, so it can be initialised again without being cleared.
    VariantInit(&result);
    ASSERT_EQ(version->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(result.ulVal, 0x052A0000u);

    CComPtr<ILegacyUserData> userData;
    ASSERT_EQ(holder->QueryInterface(IID_ILegacyUserData, reinterpret_cast<void**>(&userData)), S_OK);
    // Clean gives nothing back, so a null result pointer has to be accepted.
    ASSERT_EQ(userData->Invoke(3, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), S_OK); // Clean
    VariantInit(&result);
    ASSERT_EQ(userData->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(result.vt, VT_UNKNOWN);
    EXPECT_NE(result.punkVal, nullptr);
    // Releases the storage reference that the variant holds.
    VariantClear(&result);
    // Replacing the user data has to be saved, so it counts as a change although no property was
    // touched.
    EXPECT_TRUE(ControlOf(holder)->IsUserDataDirty());
}

TEST(LegacyPlaceHolder, AnOldStreamGivesTheTypesCaptionTextStringsAndColours)
{
    CComPtr<ILegacyPlaceHolder> holder = NewPlaceHolder();
    // Type 2 also decides the caption and both colours, none of which is in the stream.
    ASSERT_EQ(LoadStream(holder, StreamOf(OldStream(2).bytes)), S_OK);
    CComBSTR caption;
    holder->get_Caption(&caption);
    EXPECT_EQ("Infrared Image", Utf8(caption));
    EXPECT_EQ("eImageInfrared", TextString(holder, "Type"));
    EXPECT_EQ("C:\\images\\ir_001.img", TextString(holder, "Infrared"));
    EXPECT_EQ("Building A", TextString(holder, "Collection"));
    EXPECT_EQ("Yes", TextString(holder, "CustomImage"));
    LONG back = 0;
    LONG text = 0;
    holder->get_ColorBack(&back);
    holder->get_ColorText(&text);
    EXPECT_EQ(back, 0x00CCFF);
    EXPECT_EQ(text, 0x0066CC);
    // The extent is taken from the stream as it stands, without going through pixels.
    EXPECT_EQ(ControlOf(holder)->GetControlExtent().cx, 3000);
    EXPECT_EQ(ControlOf(holder)->GetControlExtent().cy, 2000);
    // Loading sets many values, but none of that may count as a change by the user.
    EXPECT_FALSE(IsDirty(holder));

    CComPtr<ILegacyPlaceHolder> plain = NewPlaceHolder();
    ASSERT_EQ(LoadStream(plain, StreamOf(OldStream(5, false).bytes)), S_OK);
    EXPECT_EQ("eImageHistogram", TextString(plain, "Type"));
    // A false flag leaves the id out; there is no "No" value.
    EXPECT_EQ("<none>", TextString(plain, "CustomImage"));
}

TEST(LegacyPlaceHolder, DamagedOldStreamsAreRefused)
{
    // The part before the first text. It is sound for a valid type, so each case below fails at
    // the one thing it spoils.
    auto head = [](int32_t type)
    {
        LegacyStreamBytes s;
        s.U32(0).U32(3000).U32(2000).I4(type);
        return s;
    };
    // Types 6 and -1 lie just outside the range. A text count must hold at least the NUL (2
    // bytes), be even, stay within the limit and end in a NUL. 0x100002 is even, so it is the
    // limit that refuses it. "ab" in 4 bytes fills its count but has no room for the NUL.
    const struct
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"type 6", OldStream(6).bytes},
        {"type -1", OldStream(-1).bytes},
        {"a text count of 1", head(2).TextOfCount(1).Text(u"b").Bool(false).bytes},
        {"an odd text count", head(2).TextOfCount(3).Text(u"b").Bool(false).bytes},
        {"a text past the limit", head(2).TextOfCount(0x100002).Text(u"b").Bool(false).bytes},
        {"a text without its NUL", head(2).I16(VT_BSTR).U32(4).Raw(u"ab", 4).Text(u"b").Bool(false).bytes},
        {"a type that is no number", LegacyStreamBytes().U32(0).U32(1).U32(1).Bool(true).bytes},
        {"a flag that is no boolean", head(2).Text(u"a").Text(u"b").I4(1).bytes},
        {"nothing", std::string()},
    };
    for (const auto& c : cases)
    {
        // A new control each time, so nothing from an earlier attempt can help or spoil the next
        // one.
        CComPtr<ILegacyPlaceHolder> holder = NewPlaceHolder();
        EXPECT_EQ(LoadStream(holder, StreamOf(c.bytes)), E_FAIL) << c.what;
    }
    // Every truncation of a good stream.
    const std::string whole = OldStream(3).bytes;
    // Runs from the empty stream up to one byte short. The full length is left out, since that one
    // loads.
    for (size_t size = 0; size < whole.size(); ++size)
    {
        CComPtr<ILegacyPlaceHolder> holder = NewPlaceHolder();
        EXPECT_EQ(LoadStream(holder, StreamOf(whole.substr(0, size))), E_FAIL) << size;
    }
}

TEST(LegacyPlaceHolder, TheKeyValueStreamReloadsEverythingWithTheTextStringsInOrder)
{
    CComPtr<ILegacyPlaceHolder> saved = NewPlaceHolder();
    // The ids go in unsorted, with "b" and "B" both present and one outside ASCII. The value
    // equals the id, so a mix-up between entries would show.
    for (const char16_t* id : {u"b", u"Type", u"a", u"Maße", u"B"})
        saved->put_TextString(CComBSTR(id), CComBSTR(id));
    saved->put_Caption(CComBSTR(u"Wärmebild"));
    saved->put_ColorBack(0x102030);
    saved->put_ColorText(0x405060);
    saved->put_AutoSizeY(VARIANT_TRUE);
    saved->put_Width(333);
    CComPtr<::IStream> stream;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    CComPtr<IPersistStreamInit> persist;
    ASSERT_EQ(saved->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist)), S_OK);
    ASSERT_EQ(persist->Save(stream, TRUE), S_OK);
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);

    CComPtr<ILegacyPlaceHolder> loaded = NewPlaceHolder();
    // Loading has to replace the strings, not add to them. If "stale" survived, the comparison of
    // the ids would fail.
    loaded->put_TextString(CComBSTR("stale"), CComBSTR("gone after loading"));
    ASSERT_EQ(LoadStream(loaded, stream), S_OK);
    // Sorted by character code, so capitals come before small letters: B, M, T, then a, b. Case
    // matters, or "b" and "B" would be one entry.
    const std::vector<std::u16string> order{u"B", u"Maße", u"Type", u"a", u"b"};
    EXPECT_EQ(order, ControlOf(saved)->GetTextStringIds());
    EXPECT_EQ(order, ControlOf(loaded)->GetTextStringIds());
    EXPECT_EQ("Maße", TextString(loaded, "Maße"));
    CComBSTR caption;
    loaded->get_Caption(&caption);
    EXPECT_EQ("Wärmebild", Utf8(caption));
    LONG value = 0;
    loaded->get_ColorBack(&value);
    EXPECT_EQ(value, 0x102030);
    loaded->get_ColorText(&value);
    EXPECT_EQ(value, 0x405060);
    loaded->get_Width(&value);
    EXPECT_EQ(value, 333);
    // Starts false, so the true below must come from the loaded stream.
    VARIANT_BOOL autoY = VARIANT_FALSE;
    loaded->get_AutoSizeY(&autoY);
    EXPECT_EQ(autoY, VARIANT_TRUE);
    EXPECT_FALSE(IsDirty(loaded));
}

TEST(LegacyPlaceHolder, TheUserDataTravelsWithTheStorage)
{
    CComPtr<ILegacyPlaceHolder> holder = NewPlaceHolder();
    CComPtr<IPersistStorage> persist;
    ASSERT_EQ(holder->QueryInterface(IID_IPersistStorage, reinterpret_cast<void**>(&persist)), S_OK);
    CComPtr<IStorage> document;
    // Without a name StgCreateDocfile makes a temporary file, so nothing needs tidying up by path.
    ASSERT_EQ(StgCreateDocfile(nullptr, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &document), S_OK);
    ASSERT_EQ(persist->InitNew(document), S_OK);
    CComPtr<ILegacyUserData> userData;
    ASSERT_EQ(holder->QueryInterface(IID_ILegacyUserData, reinterpret_cast<void**>(&userData)), S_OK);
    {
        // Storage and stream are released at the end of the block. They are opened for exclusive
        // use, and the control needs the data itself when it saves.
        CComPtr<IStorage> data;
        ASSERT_EQ(userData->get_DataStorage(&data), S_OK);
        ASSERT_TRUE(data);
        CComPtr<::IStream> note;
        ASSERT_EQ(data->CreateStream(u"Note", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &note), S_OK);
        ASSERT_EQ(note->Write("kept", 4, nullptr), S_OK);
    }
    holder->put_TextString(CComBSTR("Type"), CComBSTR("eImageVisual"));
    // Clearing through the stream interface also clears what the storage interface reports. That
    // leaves SetDirty as the one cause of the next change.
    MarkClean(holder);
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    userData->SetDirty();
    // The user data alone makes the control dirty, since the container can't see changes made
    // inside that storage.
    EXPECT_EQ(persist->IsDirty(), S_OK);
    ASSERT_EQ(persist->Save(document, TRUE), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_FALSE);

    // A second control on the same storage shows that the data comes from what was saved and not
    // from the first control's memory.
    CComPtr<ILegacyPlaceHolder> reopened = NewPlaceHolder();
    CComPtr<IPersistStorage> reopenedPersist;
    ASSERT_EQ(reopened->QueryInterface(IID_IPersistStorage, reinterpret_cast<void**>(&reopenedPersist)), S_OK);
    ASSERT_EQ(reopenedPersist->Load(document), S_OK);
    EXPECT_EQ("eImageVisual", TextString(reopened, "Type"));
    CComPtr<ILegacyUserData> reopenedData;
    ASSERT_EQ(reopened->QueryInterface(IID_ILegacyUserData, reinterpret_cast<void**>(&reopenedData)), S_OK);
    CComPtr<IStorage> data;
    ASSERT_EQ(reopenedData->get_DataStorage(&data), S_OK);
    ASSERT_TRUE(data);
    CComPtr<::IStream> note;
    ASSERT_EQ(data->OpenStream(u"Note", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &note), S_OK);
    char text[8] = {};
    ULONG got = 0;
    note->Read(text, sizeof text, &got);
    // Read reports how many bytes it delivered. Four were written, so the text is built from the
    // count and not from the buffer's 8.
    EXPECT_EQ(std::string(text, got), "kept");

    // Clean replaces it by an empty one; a storage without user data gives an empty one too.
    ASSERT_EQ(reopenedData->Clean(), S_OK);
    CComPtr<IStorage> cleaned;
    reopenedData->get_DataStorage(&cleaned);
    CComPtr<::IStream> none;
    // The storage still exists after Clean, but the old stream inside it does not.
    EXPECT_NE(cleaned->OpenStream(u"Note", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &none), S_OK);
    CComPtr<IStorage> bare;
    ASSERT_EQ(StgCreateDocfile(nullptr, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &bare), S_OK);
    {
        CComPtr<::IStream> contents;
        // The control looks for its own stream under this name. Here it holds the earlier binary
        // format, which a storage may contain as well as the newer one.
        ASSERT_EQ(bare->CreateStream(u"Contents", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &contents),
                  S_OK);
        const std::string old = OldStream(1).bytes;
        contents->Write(old.data(), ULONG(old.size()), nullptr);
    }
    CComPtr<ILegacyPlaceHolder> fromBare = NewPlaceHolder();
    CComPtr<IPersistStorage> barePersist;
    fromBare->QueryInterface(IID_IPersistStorage, reinterpret_cast<void**>(&barePersist));
    // The writing stream was closed with the block above. It was opened for exclusive use and
    // would be in the way of this load.
    ASSERT_EQ(barePersist->Load(bare), S_OK);
    EXPECT_EQ("eImageImageInfo", TextString(fromBare, "Type"));
    CComPtr<ILegacyUserData> bareData;
    fromBare->QueryInterface(IID_ILegacyUserData, reinterpret_cast<void**>(&bareData));
    CComPtr<IStorage> empty;
    bareData->get_DataStorage(&empty);
    // The storage has no user data, yet a caller still gets a storage to write to and needs no
    // check for null.
    EXPECT_TRUE(empty);
    // A storage without the control's stream is refused as it comes.
    CComPtr<IStorage> nothing;
    ASSERT_EQ(StgCreateDocfile(nullptr, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &nothing), S_OK);
    // Any failure code will do, as it is passed on from the storage.
    EXPECT_TRUE(FAILED(barePersist->Load(nothing)));
}

TEST(LegacyPlaceHolder, ANewControlTakesTheSettingsTheOptionsObjectAnswers)
{
    // Must agree with the text written to the registry below, since the lookup goes from the name
    // to the class id and from there to the factory.
    const CLSID optionsClass = {0x4E0F1A7C, 0x2B6D, 0x4C11, {0x9A, 0x31, 0x70, 0x5E, 0x22, 0x81, 0x3D, 0x90}};
    FakeLegacyOptions options;
    FakeLegacyOptionsFactory factory(options);
    test::SetDefault("ZvkReport.Options\\CLSID", "{4E0F1A7C-2B6D-4C11-9A31-705E22813D90}");
    DWORD cookie = 0;
    // Registers the factory within the process, so activation finds it without a server file.
    ASSERT_EQ(CoRegisterClassObject(optionsClass, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);

    // The options are asked while the control is created, so the registration has to come first.
    CComPtr<ILegacyPlaceHolder> taken = NewPlaceHolder();
    LONG value = 0;
    taken->get_Width(&value);
    EXPECT_EQ(value, 200);
    taken->get_Heigth(&value);
    EXPECT_EQ(value, 100);
    taken->get_ColorBack(&value);
    EXPECT_EQ(value, 0x123456);
    taken->get_ColorText(&value);
    // The options object refuses this property. A refusal skips that one setting and does not stop
    // the others.
    EXPECT_EQ(value, 0); // not answered
    CComBSTR caption;
    taken->get_Caption(&caption);
    EXPECT_EQ("From options", Utf8(caption));
    EXPECT_EQ("eImageVisual", TextString(taken, "Type"));
    EXPECT_EQ("Site 7", TextString(taken, "Collection"));

    // The same object stays registered but now says it is not active. The width, the strings and
    // the rest are then left at their defaults.
    options.active = false;
    CComPtr<ILegacyPlaceHolder> inactive = NewPlaceHolder();
    EXPECT_EQ(ControlOf(inactive)->GetControlExtent().cx, 5080);
    EXPECT_TRUE(ControlOf(inactive)->GetTextStringIds().empty());

    // Revoked before the factory and the options leave the stack, as COM would otherwise keep a
    // pointer to them.
    CoRevokeClassObject(cookie);
    // Taken out so that the placeholder made next, and those of other tests, don't find the name.
    test::DeleteRegistryTree(HKEY_CLASSES_ROOT, "ZvkReport.Options");
    // Without the earlier system the defaults stay.
    CComPtr<ILegacyPlaceHolder> plain = NewPlaceHolder();
    EXPECT_EQ(ControlOf(plain)->GetControlExtent().cx, 5080);
    plain->get_ColorBack(&value);
    EXPECT_EQ(value, 0xFFFFFF);
}

TEST(LegacyPlaceHolder, APictureShowsOnceThenTheFrameAndCaption)
{
    test::TempDir folder;
    const std::string path = folder.File("picture.png");
    WriteSolidPng(path, 8, 6, 0xFF0000);
    CComPtr<ILegacyPlaceHolder> holder = NewPlaceHolder();
    // Starts true, so the false checked below must have been written by the call.
    VARIANT_BOOL loaded = VARIANT_TRUE;
    // A missing file is reported through the flag, while the call itself succeeds. Callers have to
    // look at both.
    ASSERT_EQ(holder->LoadPicture(CComBSTR(folder.File("missing.png").c_str()), VARIANT_TRUE, &loaded), S_OK);
    EXPECT_EQ(loaded, VARIANT_FALSE);
    EXPECT_FALSE(ControlOf(holder)->HasPicture());

    // Set before loading, because the size is fitted when the picture arrives: 8 pixels wide, like
    // the file.
    holder->put_AutoSizeX(VARIANT_TRUE);
    holder->put_AutoSizeY(VARIANT_TRUE);
    ASSERT_EQ(holder->LoadPicture(CComBSTR(path.c_str()), VARIANT_TRUE, &loaded), S_OK);
    EXPECT_EQ(loaded, VARIANT_TRUE);
    LONG width = 0;
    holder->get_Width(&width);
    EXPECT_EQ(width, 8); // fitted to the picture
    holder->put_Caption(CComBSTR("Infrared Image"));
    // A colour value has blue in its high byte, while the canvas gives red first. The same blue is
    // therefore 0x0000FF in the checks below.
    holder->put_ColorText(0xFF0000); // blue

    LegacyCanvas first(120, 80);
    ASSERT_EQ(ControlOf(holder)->OnDraw(first.dc(), first.Bounds()), S_OK);
    EXPECT_EQ(first.At(60, 40), 0xFF0000u);
    // Drawing uses the picture up: it is dropped after the first time, and the file goes with it
    // because loading asked for deletion.
    EXPECT_FALSE(ControlOf(holder)->HasPicture());
    EXPECT_FALSE(std::filesystem::exists(path)); // marked to go after use

    LegacyCanvas second(120, 80);
    ASSERT_EQ(ControlOf(holder)->OnDraw(second.dc(), second.Bounds()), S_OK);
    // A point below the caption, in the default white back colour.
    EXPECT_EQ(second.At(60, 60), 0xFFFFFFu);
    EXPECT_EQ(second.At(1, 40), 0x0000FFu);                       // the frame in the text colour
    // Counts pixels in the caption's area and does not look at fixed points, so the exact shape of
    // the letters does not matter.
    EXPECT_GT(second.Count(0x0000FF, RECT{10, 10, 110, 35}), 20); // the caption
}

TEST(LegacyPlaceHolder, APictureKeptWithoutDeletionSurvivesReset)
{
    test::TempDir folder;
    const std::string path = folder.File("kept.png");
    WriteSolidPng(path, 4, 4, 0x00FF00);
    CComPtr<ILegacyPlaceHolder> holder = NewPlaceHolder();
    VARIANT_BOOL loaded = VARIANT_FALSE;
    // The false asks for the file to be kept, unlike in the test above.
    ASSERT_EQ(holder->LoadPicture(CComBSTR(path.c_str()), VARIANT_FALSE, &loaded), S_OK);
    ASSERT_EQ(loaded, VARIANT_TRUE);
    // Clean before the reset, so the dirty state checked at the end can come only from
    // ResetPicture.
    MarkClean(holder);
    ASSERT_EQ(holder->ResetPicture(), S_OK);
    EXPECT_FALSE(ControlOf(holder)->HasPicture());
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_TRUE(IsDirty(holder));
}

TEST(LegacyPlaceHolder, APlaceHolderInADocumentIsKeptAsAStorage)
{
    // Declared before the documents, so the class stays registered while either of them needs to
    // create the control.
    test::RegisteredPlaceHolder registered;
    test::TempDir folder;
    const std::string path = folder.File("old report.docx");
    {
        // The block closes the first document, so the second reads the control from the file.
        test::WordDocument doc;
        CComPtr<IDispatch> shape = wordcall::Object(wordcall::Object(doc.Range(1, 1), RangeInlineShapes),
                                                    InlineShapesAddOLEObject, {Arg(test::kPlaceHolderProgId)});
        CComPtr<IDispatch> object = wordcall::Object(wordcall::Object(shape, InlineShapeOLEFormat), OLEFormatObject);
        CComPtr<ILegacyPlaceHolder> holder;
        ASSERT_EQ(object->QueryInterface(IID_ILegacyPlaceHolder, reinterpret_cast<void**>(&holder)), S_OK);
        holder->put_TextString(CComBSTR("Type"), CComBSTR("eImageProfile"));
        holder->put_Caption(CComBSTR("Profile Diagram"));
        wordcall::Method(doc.document, DocSaveAs, {Arg(path.c_str()), Arg(long(word::kFormatXmlDocument))});
    }
    test::WordDocument reopened;
    // Opened beside the document that the fixture makes for itself, which is why it is closed
    // separately at the end.
    CComPtr<IDispatch> opened =
        wordcall::Object(wordcall::Object(reopened.application, AppDocuments), DocsOpen, {Arg(path.c_str())});
    CComPtr<IDispatch> shape = wordcall::Object(
        wordcall::Object(wordcall::Object(opened, DocContent), RangeInlineShapes), InlineShapesItem, {1L});
    CComPtr<IDispatch> format = wordcall::Object(shape, InlineShapeOLEFormat);
    // The class name has to survive in the file, since the word processor needs it to create the
    // control again.
    EXPECT_EQ(CString(test::kPlaceHolderProgId), wordcall::Text(format, OLEFormatClassType));
    CComPtr<ILegacyPlaceHolder> holder;
    ASSERT_EQ(wordcall::Object(format, OLEFormatObject)
                  ->QueryInterface(IID_ILegacyPlaceHolder, reinterpret_cast<void**>(&holder)),
              S_OK);
    EXPECT_EQ("eImageProfile", TextString(holder, "Type"));
    SilentCloseWordDocument(opened);
}

TEST(LegacyPlaceHolder, GalleryPicture)
{
    CComPtr<ILegacyPlaceHolder> holder = NewPlaceHolder();
    ASSERT_EQ(LoadStream(holder, StreamOf(OldStream(2).bytes)), S_OK);
    // Drawing fills the bounds it is given. The extent of 3000 x 2000 in the stream does not limit
    // it.
    LegacyCanvas canvas(240, 160);
    ASSERT_EQ(ControlOf(holder)->OnDraw(canvas.dc(), canvas.Bounds()), S_OK);
    // The two checks hold the colour order in place: 0x00CCFF has red in its low byte, so read as
    // red, green, blue it is 0xFFCC00.
    EXPECT_EQ(canvas.At(120, 120), 0xFFCC00u); // back colour 0x00CCFF as RGB
    EXPECT_EQ(canvas.At(1, 80), 0xCC6600u);    // frame in the text colour 0x0066CC
    canvas.SaveToGallery("skandor_addin_legacy_placeholder.png");
}
} // namespace quarnet
