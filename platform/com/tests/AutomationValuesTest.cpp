// BSTR, VARIANT conversions, SAFEARRAY and the support classes built on them.
#include "com/ComBSTR.h"
#include "com/ComUtil.h"
#include "com/ComVariant.h"
#include "com/HGlobal.h"
#include "com/OleSafeArray.h"
#include "com/VarCompare.h"

#include "win/Exception.h"
#include "win/Locale.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using quarnet::com::StringFromBstr;

namespace
{
// Owns one VARIANT: empty at first and cleared at the end of the scope, so a failed ASSERT that
// leaves the test early still frees a string in it.
struct Var
{
    VARIANT v;
    Var() { VariantInit(&v); }
    ~Var() { VariantClear(&v); }
};

// Wraps UTF-8 text as a VT_BSTR value; the Var that receives the result frees the string.
Var Of(const char* text)
{
    Var x;
    x.v.vt = VT_BSTR;
    x.v.bstrVal = quarnet::com::BstrFromString(text);
    return x;
}
} // namespace

TEST(Bstr, KeepsLengthEmbeddedNulAndConvertsUtf8)
{
    const OLECHAR text[] = {u'a', 0, u'b'};
    // The length is passed, so the zero in the middle counts as text instead of ending it.
    BSTR s = SysAllocStringLen(text, 3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SysStringLen(s), 3u);
    // Three code units of two bytes each; the terminator is not counted.
    EXPECT_EQ(SysStringByteLen(s), 6u);
    EXPECT_EQ(s[3], 0); // terminated after the counted text
    EXPECT_EQ(StringFromBstr(s).GetLength(), 3);
    SysFreeString(s);

    // The literal is split because a hex escape takes in all hex digits that follow: \xB0C would
    // be read as one escape. Seen as UTF-16 the text has five units, with the degree sign at index
    // 3, although it takes six bytes in UTF-8.
    BSTR degree = quarnet::com::BstrFromString("20 \xC2\xB0"
                                               "C");
    EXPECT_EQ(SysStringLen(degree), 5u);
    EXPECT_EQ(degree[3], u'\u00B0');
    EXPECT_STREQ(StringFromBstr(degree), "20 \xC2\xB0"
                                         "C");
    SysFreeString(degree);

    EXPECT_EQ(SysStringLen(nullptr), 0u);
    BSTR empty = SysAllocStringLen(u"", 0);
    EXPECT_TRUE(quarnet::com::BstrEqual(nullptr, empty)); // null is the empty string
    SysFreeString(empty);
    // One character above the limit is refused with null. No source is given, since a null source
    // asks for a buffer without a copy.
    EXPECT_EQ(SysAllocStringLen(nullptr, quarnet::com::kMaxBstrChars + 1), nullptr);
}

// The expected order is that of the numeric code units, and a text that is a prefix of the other
// comes first. No linguistic sorting takes part.
TEST(Bstr, VarBstrCmpOrdersByCodeUnitOverTheWholeLength)
{
    const OLECHAR nulInside[] = {u'a', 0, u'b'};
    BSTR withNul = SysAllocStringLen(nulInside, 3);
    const CComBSTR a("a"), b("b"), upperB("B"), ab("ab"), umlaut(u"\u00E4"), empty("");
    // B is 0x42 and a is 0x61, so upper case sorts first; b is 0x62 and the umlaut 0xE4, so the
    // umlaut sorts after b. withNul equals a in its first unit and is longer, so it is greater;
    // stopping at the zero would call them equal.
    const struct
    {
        BSTR left, right;
        HRESULT order;
    } cases[] = {{a, b, VARCMP_LT},       {b, a, VARCMP_GT},       {upperB, a, VARCMP_LT}, // case counts
                 {a, ab, VARCMP_LT},      {ab, ab, VARCMP_EQ},     {nullptr, empty, VARCMP_EQ},
                 {nullptr, a, VARCMP_LT}, {withNul, a, VARCMP_GT}, {b, umlaut, VARCMP_LT}};
    for (const auto& c : cases)
        EXPECT_EQ(VarBstrCmp(c.left, c.right, LOCALE_USER_DEFAULT, 0), c.order);
    // A flag other than 0 is refused, even for equal texts.
    EXPECT_EQ(VarBstrCmp(a, a, LOCALE_USER_DEFAULT, 1), E_INVALIDARG);
    SysFreeString(withNul);
}

// Runs each source through one conversion, then turns a successful result into invariant text, so
// that a single string column can check every target type.
TEST(VariantConversion, Table)
{
    struct Case
    {
        const char* name;
        VARIANT source;
        VARTYPE target;
        HRESULT expected;
        const char* text; // expected text after converting the result to BSTR (invariant)
    };
    // Builds a source value: the lambda given as set fills the union member that belongs to vt.
    // None of the sources owns memory, so they are not cleared.
    auto v = [](VARTYPE vt, auto set)
    {
        VARIANT x;
        VariantInit(&x);
        x.vt = vt;
        set(x);
        return x;
    };
    // 2.5 and -3.5 both lie halfway between integers and go to the even neighbour, 2 and -4. 40000
    // is above the VT_I2 maximum of 32767. The integer 7 becomes VARIANT_TRUE, whose value is -1,
    // hence the text. VT_EMPTY counts as 0, while VT_NULL has no value to convert.
    const Case cases[] = {
        {"r8 to i4 rounds half to even", v(VT_R8, [](VARIANT& x) { x.dblVal = 2.5; }), VT_I4, S_OK, "2"},
        {"r8 to i4 rounds up above half", v(VT_R8, [](VARIANT& x) { x.dblVal = -3.5; }), VT_I4, S_OK, "-4"},
        {"r8 too large for i2", v(VT_R8, [](VARIANT& x) { x.dblVal = 40000; }), VT_I2, DISP_E_OVERFLOW, nullptr},
        {"negative to ui8", v(VT_I4, [](VARIANT& x) { x.lVal = -1; }), VT_UI8, DISP_E_OVERFLOW, nullptr},
        {"ui8 keeps 64 bits", v(VT_UI8, [](VARIANT& x) { x.ullVal = 18446744073709551615ull; }), VT_BSTR, S_OK,
         "18446744073709551615"},
        {"i4 to bool", v(VT_I4, [](VARIANT& x) { x.lVal = 7; }), VT_BOOL, S_OK, "-1"},
        {"bool to bstr", v(VT_BOOL, [](VARIANT& x) { x.boolVal = VARIANT_TRUE; }), VT_BSTR, S_OK, "-1"},
        {"r8 to bstr", v(VT_R8, [](VARIANT& x) { x.dblVal = 0.1; }), VT_BSTR, S_OK, "0.1"},
        {"large r8 to bstr", v(VT_R8, [](VARIANT& x) { x.dblVal = 1e20; }), VT_BSTR, S_OK, "1E+20"},
        {"empty to i4", v(VT_EMPTY, [](VARIANT&) {}), VT_I4, S_OK, "0"},
        {"null to i4", v(VT_NULL, [](VARIANT&) {}), VT_I4, DISP_E_TYPEMISMATCH, nullptr},
        {"unknown to i4", v(VT_UNKNOWN, [](VARIANT& x) { x.punkVal = nullptr; }), VT_I4, DISP_E_TYPEMISMATCH, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Fresh and empty for each case, so the failure check below can tell whether the
        // conversion wrote into it.
        Var out;
        EXPECT_EQ(VariantChangeTypeEx(&out.v, &c.source, LOCALE_INVARIANT, 0, c.target), c.expected);
        if (c.expected != S_OK)
        {
            EXPECT_EQ(out.v.vt, VT_EMPTY); // untouched on failure
            continue;
        }
        EXPECT_EQ(out.v.vt, c.target);
        Var text;
        ASSERT_EQ(VariantChangeTypeEx(&text.v, &out.v, LOCALE_INVARIANT, 0, VT_BSTR), S_OK);
        EXPECT_STREQ(StringFromBstr(text.v.bstrVal), c.text);
    }
}

TEST(VariantConversion, TextFollowsTheUserLocaleUnlessInvariant)
{
    auto german = quarnet::win::UserLocale::ForLcid(1031);
    ASSERT_TRUE(german.has_value());
    // Makes German the locale of this thread until the test ends; the calls below without an
    // explicit locale depend on it.
    quarnet::win::ScopedThreadUserLocale scope(*german);

    Var r8;
    r8.v.vt = VT_R8;
    r8.v.dblVal = 3.25;
    Var text;
    ASSERT_EQ(VariantChangeType(&text.v, &r8.v, 0, VT_BSTR), S_OK);
    EXPECT_STREQ(StringFromBstr(text.v.bstrVal), "3,25");

    Var parsed;
    // In the German locale the point groups digits and the comma starts the fraction, so this
    // reads as 1234.5. The spaces around it are skipped.
    Var source = Of(" 1.234,5 ");
    ASSERT_EQ(VariantChangeType(&parsed.v, &source.v, 0, VT_R8), S_OK);
    EXPECT_DOUBLE_EQ(parsed.v.dblVal, 1234.5);

    Var invariant;
    Var dotted = Of("1234.5");
    // The German locale is still set here; LOCALE_INVARIANT overrides it, so the point is the
    // decimal sign again.
    ASSERT_EQ(VariantChangeTypeEx(&invariant.v, &dotted.v, LOCALE_INVARIANT, 0, VT_R8), S_OK);
    EXPECT_DOUBLE_EQ(invariant.v.dblVal, 1234.5);

    Var bad;
    Var word = Of("twelve");
    EXPECT_EQ(VariantChangeType(&bad.v, &word.v, 0, VT_I4), DISP_E_TYPEMISMATCH);
}

TEST(VariantConversion, ByReferenceSourceAndInPlace)
{
    LONG value = 42;
    VARIANT ref;
    VariantInit(&ref);
    // The value is borrowed from the local variable, so ref owns nothing and needs no clearing.
    // The conversion has to follow the pointer to find 42.
    ref.vt = VT_BYREF | VT_I4;
    ref.plVal = &value;
    Var out;
    ASSERT_EQ(VariantChangeType(&out.v, &ref, 0, VT_R8), S_OK);
    EXPECT_EQ(out.v.dblVal, 42.0);

    Var inPlace = Of("17");
    // Source and target are the same VARIANT, so the text must be read before the string is
    // replaced by the number. Afterwards the value is a plain VT_I4.
    ASSERT_EQ(VariantChangeType(&inPlace.v, &inPlace.v, 0, VT_I4), S_OK);
    EXPECT_EQ(inPlace.v.vt, VT_I4);
    EXPECT_EQ(inPlace.v.lVal, 17);
}

TEST(SafeArray, BoundsElementsAndDeepCopy)
{
    // A bound is the element count followed by the lower bound, so {3, 1} ends at 1 + 3 - 1 = 3.
    SAFEARRAYBOUND bounds[2] = {{3, 1}, {2, -1}}; // first dimension 1..3, second -1..0
    SAFEARRAY* psa = SafeArrayCreate(VT_BSTR, 2, bounds);
    ASSERT_NE(psa, nullptr);
    LONG lower = 0;
    LONG upper = 0;
    EXPECT_EQ(SafeArrayGetLBound(psa, 1, &lower), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(psa, 1, &upper), S_OK);
    EXPECT_EQ(lower, 1);
    EXPECT_EQ(upper, 3);
    EXPECT_EQ(SafeArrayGetLBound(psa, 2, &lower), S_OK);
    EXPECT_EQ(lower, -1);
    // Dimensions are numbered from 1, so an array of two has no dimension 3.
    EXPECT_EQ(SafeArrayGetLBound(psa, 3, &lower), DISP_E_BADINDEX);

    LONG at[2] = {2, 0};
    BSTR in = quarnet::com::BstrFromString("x");
    EXPECT_EQ(SafeArrayPutElement(psa, at, in), S_OK);
    SysFreeString(in); // the array keeps its own copy
    LONG outside[2] = {4, 0};
    // The first dimension ends at 3, so index 4 is refused.
    EXPECT_EQ(SafeArrayPutElement(psa, outside, nullptr), DISP_E_BADINDEX);

    // The first dimension varies fastest: (2, 0) is cell 1 + 1 * 3 = 4.
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(psa, &data), S_OK);
    EXPECT_STREQ(StringFromBstr(static_cast<BSTR*>(data)[4]), "x");
    // Access to the data locks the array, and a locked array cannot be destroyed. Unaccess must
    // come first.
    EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
    ASSERT_EQ(SafeArrayUnaccessData(psa), S_OK);

    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(psa, &copy), S_OK);
    // The original goes before the copy is read, so the text found below must belong to the copy
    // itself.
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
    BSTR got = nullptr;
    ASSERT_EQ(SafeArrayGetElement(copy, at, &got), S_OK);
    EXPECT_STREQ(StringFromBstr(got), "x");
    // GetElement returned a new string that belongs to the caller, separate from the one in the
    // array.
    SysFreeString(got);
    VARTYPE vt = VT_EMPTY;
    EXPECT_EQ(SafeArrayGetVartype(copy, &vt), S_OK);
    EXPECT_EQ(vt, VT_BSTR);
    EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
}

TEST(SafeArray, RefusesSizesBeyondTheLimitAndRedimsTheTail)
{
    // 0x10000 times 0x10000 is 2^32 elements, or 2^35 bytes of VT_R8. In 32 bits that product
    // would wrap to 0 and look harmless, so the size must be computed wider.
    SAFEARRAYBOUND huge[2] = {{0x10000, 0}, {0x10000, 0}};
    EXPECT_EQ(SafeArrayCreate(VT_R8, 2, huge), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_RECORD, 1, huge), nullptr);

    SAFEARRAY* psa = SafeArrayCreateVector(VT_I4, 0, 2);
    ASSERT_NE(psa, nullptr);
    LONG i = 1;
    LONG value = 7;
    ASSERT_EQ(SafeArrayPutElement(psa, &i, &value), S_OK);
    // Four elements from index 0: indexes 0 and 1 keep their values, while 2 and 3 are new and
    // read as zero.
    SAFEARRAYBOUND grown{4, 0};
    ASSERT_EQ(SafeArrayRedim(psa, &grown), S_OK);
    LONG got = 0;
    ASSERT_EQ(SafeArrayGetElement(psa, &i, &got), S_OK);
    EXPECT_EQ(got, 7);
    i = 3;
    ASSERT_EQ(SafeArrayGetElement(psa, &i, &got), S_OK);
    EXPECT_EQ(got, 0);
    SafeArrayDestroy(psa);
}

TEST(OleSafeArray, OneDimensionAndFailuresThrowOleException)
{
    COleSafeArray array;
    const int values[] = {4, 5, 6};
    // Three elements copied from values with lower bound 10, so the valid indexes are 10 to 12 and
    // index 11 holds 5.
    array.CreateOneDim(VT_I4, 3, values, 10);
    EXPECT_EQ(array.vt, VT_ARRAY | VT_I4);
    EXPECT_EQ(array.GetOneDimSize(), 3u);
    long index = 11;
    int got = 0;
    array.GetElement(&index, &got);
    EXPECT_EQ(got, 5);
    array.ResizeOneDim(5);
    EXPECT_EQ(array.GetOneDimSize(), 5u);

    index = 99;
    try
    {
        array.GetElement(&index, &got);
        FAIL() << "no exception";
    }
    catch (COleException* e)
    {
        // The exception is thrown as a pointer in the MFC manner, so the handler ends it with
        // Delete() once its code has been read.
        EXPECT_EQ(e->m_sc, DISP_E_BADINDEX);
        e->Delete();
    }
    // Detach passes the array to the caller and leaves the object empty, so the clearing below is
    // what frees it.
    VARIANT detached = array.Detach();
    EXPECT_EQ(array.vt, VT_EMPTY);
    VariantClear(&detached);
}

TEST(ComSupport, BstrTAndVariantTConvert)
{
    _bstr_t text("G\xC3\xBCnther");
    // Counts UTF-16 units: the umlaut is one unit here but two bytes in the UTF-8 text.
    EXPECT_EQ(text.length(), 7u);
    EXPECT_STREQ(static_cast<const char*>(text), "G\xC3\xBCnther");
    _bstr_t joined = text + _bstr_t(" 1");
    EXPECT_STREQ(static_cast<const char*>(joined), "G\xC3\xBCnther 1");
    _bstr_t shared = joined;
    BSTR detached = shared.Detach(); // a copy: joined still holds its text
    EXPECT_STREQ(static_cast<const char*>(joined), "G\xC3\xBCnther 1");
    SysFreeString(detached);

    _variant_t number(2.75);
    // Rounded to the nearest integer; cutting off the fraction would give 2.
    EXPECT_EQ(static_cast<int>(number), 3);
    EXPECT_STREQ(static_cast<const char*>(static_cast<_bstr_t>(_variant_t(12))), "12");
    _variant_t big(5000000000L);
    EXPECT_EQ(big.vt, VT_I8);
    // 5000000000 is above 2147483647, so the value does not fit an int and the conversion throws
    // instead of cutting it.
    EXPECT_THROW(static_cast<void>(static_cast<int>(big)), _com_error);
    // VARIANT_TRUE is a short, so the type must be named for the value to become a VT_BOOL.
    _variant_t flag(VARIANT_TRUE, VT_BOOL);
    EXPECT_EQ(flag.vt, VT_BOOL);
    EXPECT_TRUE(static_cast<bool>(flag));
}

TEST(ComSupport, ErrorMessagesAndDescription)
{
    struct Case
    {
        HRESULT hr;
        const char* message;
    };
    // The second code lies 5 above 0x80040200, where the numbering of these dispatch errors
    // begins. The third has no known text and is shown in hex.
    const Case cases[] = {
        {E_INVALIDARG, "The parameter is incorrect."},
        {static_cast<HRESULT>(0x80040205), "IDispatch error #5"},
        {static_cast<HRESULT>(0x8877000A), "Unknown error 0x8877000A"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(_com_error(c.hr).ErrorMessage(), c.message);

    // Leaves a description and a source pending on this thread, which the error issued next picks
    // up.
    quarnet::com::ReportError(E_FAIL, "disk \xC3\xBC full", "Tester");
    try
    {
        _com_issue_errorex(E_FAIL, nullptr, GUID_NULL);
    }
    catch (const _com_error& e)
    {
        EXPECT_EQ(e.Error(), E_FAIL);
        EXPECT_STREQ(static_cast<const char*>(e.Description()), "disk \xC3\xBC full");
        EXPECT_STREQ(static_cast<const char*>(e.Source()), "Tester");
    }
    IErrorInfo* left = nullptr;
    EXPECT_EQ(GetErrorInfo(0, &left), S_FALSE); // taken by the error
}

namespace
{
HRESULT g_seen = S_OK;
// Stands in for the default handler. It must not return normally, so it notes the code and then
// throws the _com_error itself.
void RecordingHandler(HRESULT hr, IErrorInfo* info)
{
    g_seen = hr;
    throw _com_error(hr, info);
}
} // namespace

TEST(ComSupport, ErrorHandlerSeesEveryIssuedError)
{
    _set_com_error_handler(&RecordingHandler);
    EXPECT_THROW(_com_issue_error(E_POINTER), _com_error);
    EXPECT_EQ(g_seen, E_POINTER);
    _set_com_error_handler(nullptr);
    // Reset after the default handler is back: if g_seen is still S_OK after the next error, the
    // recording handler was not called.
    g_seen = S_OK;
    EXPECT_THROW(_com_issue_error(E_FAIL), _com_error);
    EXPECT_EQ(g_seen, S_OK);
}

// Writes several values one after another and reads them back in the same order, then feeds
// hand-made damaged strings to the same reader.
TEST(ComSupport, VariantStreamFormRoundTripsAndRefusesDamage)
{
    IStream* stream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    CComVariant values[] = {CComVariant(7), CComVariant(true), CComVariant("Infrarot \xC2\xB0"), CComVariant(2.5)};
    for (const CComVariant& v : values)
        ASSERT_EQ(v.WriteToStream(stream), S_OK);
    LARGE_INTEGER zero{};
    // Writing left the position at the end, so the stream is rewound before the values are read.
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    for (const CComVariant& v : values)
    {
        CComVariant back;
        ASSERT_EQ(back.ReadFromStream(stream), S_OK);
        EXPECT_TRUE(back == v);
    }
    CComVariant typed;
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    // The first value in the stream is the number 7. A caller that accepts just a BSTR gets an
    // error, not a converted value.
    EXPECT_EQ(typed.ReadFromStream(stream, VT_BSTR), DISP_E_TYPEMISMATCH);
    stream->Release();

    // A string whose byte count is odd, or larger than the stream, is refused.
    struct Bad
    {
        const char* name;
        // Byte count announced in the stream for the string.
        uint32_t count;
        // Bytes that really follow the count; at most 8, the size of the zeros buffer.
        unsigned extra;
    };
    // Three bytes cannot be whole two-byte characters, 0x1000 announces 4096 bytes where 4 follow,
    // and a single byte is too short even for a terminator.
    for (const Bad& bad : {Bad{"odd count", 3, 3}, Bad{"count past the end", 0x1000, 4}, Bad{"count of one", 1, 1}})
    {
        SCOPED_TRACE(bad.name);
        IStream* s = nullptr;
        ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
        const VARTYPE vt = VT_BSTR;
        // Builds the stored form by hand: two bytes of type, four bytes of byte count, then the
        // string's bytes.
        s->Write(&vt, 2, nullptr);
        s->Write(&bad.count, 4, nullptr);
        const char zeros[8] = {};
        s->Write(zeros, bad.extra, nullptr);
        s->Seek(zero, STREAM_SEEK_SET, nullptr);
        CComVariant v;
        EXPECT_TRUE(FAILED(v.ReadFromStream(s)));
        EXPECT_EQ(v.vt, VT_EMPTY);
        s->Release();
    }
}
