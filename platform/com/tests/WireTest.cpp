// VARIANT values as they travel between processes, and payloads a peer damaged.
#include "com/ComBSTR.h"
#include "com/detail/Channel.h"

#include "testsupport/ByteBuilder.h"
#include "testsupport/Seeds.h"

#include <gtest/gtest.h>

using quarnet::com::detail::Connection;
using quarnet::com::detail::Reader;
using quarnet::com::detail::Writer;
using quarnet::test::ByteBuilder;

namespace
{
// Encodes VARIANTs into a byte buffer and decodes them again, then feeds the decoder hand-built
// payloads that it must refuse. Writer collects the bytes, Reader walks them, and the Connection
// between them knows how a VARIANT is laid out. The bytes of both tests also go to SaveFuzzSeed
// under this path.
const char* kCorpus = "platform/com/fuzz/corpus/wire";

std::shared_ptr<Connection> Detached()
{
    return std::make_shared<Connection>(-1, Connection::Role::Server, nullptr, 0);
}
} // namespace

TEST(Wire, VariantsTravelWhole)
{
    auto connection = Detached();
    Writer w;
    VARIANT values[4];
    for (VARIANT& v : values)
        VariantInit(&v);
    values[0].vt = VT_UI8;
    // All 64 bits are set, so a detour through a signed or floating-point value would show.
    values[0].ullVal = 18446744073709551615ull;
    values[1].vt = VT_BSTR;
    values[1].bstrVal = SysAllocString(u"20 \u00B0C");
    values[2].vt = VT_ARRAY | VT_VARIANT;
    // Two elements from lower bound -1 have the indices -1 and 0. The string goes to index 0, and
    // index -1 stays empty.
    values[2].parray = SafeArrayCreateVector(VT_VARIANT, -1, 2);
    LONG i = 0;
    SafeArrayPutElement(values[2].parray, &i, &values[1]);
    values[3].vt = VT_NULL;
    for (const VARIANT& v : values)
        ASSERT_TRUE(connection->WriteVariant(w, v));
    quarnet::test::SaveFuzzSeed(kCorpus, "mixed", w.Data());

    Reader r(w.Data());
    // Values are read in the order they were written, so one that takes too few or too many bytes
    // spoils those after it.
    for (VARIANT& expected : values)
    {
        VARIANT got;
        ASSERT_TRUE(connection->ReadVariant(r, got));
        EXPECT_EQ(got.vt, expected.vt);
        if (got.vt == VT_UI8)
        {
            EXPECT_EQ(got.ullVal, expected.ullVal);
        }
        if (got.vt == VT_BSTR)
        {
            EXPECT_TRUE(quarnet::com::BstrEqual(got.bstrVal, expected.bstrVal));
        }
        if (got.vt == (VT_ARRAY | VT_VARIANT))
        {
            LONG lower = 0;
            SafeArrayGetLBound(got.parray, 1, &lower);
            EXPECT_EQ(lower, -1);
            VARIANT element;
            ASSERT_EQ(SafeArrayGetElement(got.parray, &i, &element), S_OK);
            // The literal is split because C is a hex digit and would otherwise become part of the
            // \xB0 escape.
            EXPECT_STREQ(quarnet::com::StringFromBstr(element.bstrVal), "20 \xC2\xB0"
                                                                        "C");
            VariantClear(&element);
        }
        VariantClear(&got);
        VariantClear(&expected);
    }
    EXPECT_TRUE(r.AtEnd());
}

TEST(Wire, DamagedValuesAreRefusedBeforeAnythingLargeIsMade)
{
    auto connection = Detached();
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back(
        {"a text longer than the message", ByteBuilder().U16(VT_BSTR).U8(1).U32(0x7FFFFFFF).U16(0x41).Bytes()});
    cases.push_back({"an array of a billion numbers in a few bytes",
                     ByteBuilder().U16(VT_ARRAY | VT_R8).U8(1).U16(1).U32(1000000000).I32(0).U64(0).Bytes()});
    // 0x80000000 times 0x80000000 is 2^62, which wraps to 0 in 32 bits and would pass for an empty
    // array.
    cases.push_back(
        {"an array of dimensions whose product overflows",
         ByteBuilder().U16(VT_ARRAY | VT_UI1).U8(1).U16(2).U32(0x80000000u).I32(0).U32(0x80000000u).I32(0).Bytes()});
    cases.push_back({"a reference inside a value", ByteBuilder().U16(VT_BYREF | VT_I4).U32(0).Bytes()});
    cases.push_back({"a type that cannot travel", ByteBuilder().U16(VT_RECORD).Bytes()});
    // Twelve one-element arrays wrap an empty value. The counts are honest, so the depth is what
    // has to be refused.
    cases.push_back({"variants nested too deep", []
                     {
                         ByteBuilder b;
                         for (int d = 0; d < 12; ++d)
                             b.U16(VT_ARRAY | VT_VARIANT).U8(1).U16(1).U32(1).I32(0);
                         b.U16(VT_EMPTY);
                         return b.Bytes();
                     }()});
    cases.push_back({"an object of a peer that never was", ByteBuilder().U16(VT_UNKNOWN).U8(2).U64(77).Bytes()});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Reader r(c.bytes);
        // Not initialised here, so the VT_EMPTY expected below must be set by ReadVariant even
        // when it fails.
        VARIANT v;
        EXPECT_FALSE(connection->ReadVariant(r, v));
        EXPECT_EQ(v.vt, VT_EMPTY);
        EXPECT_FALSE(r.Ok());
        quarnet::test::SaveFuzzSeed(kCorpus, c.name, c.bytes);
    }
}
