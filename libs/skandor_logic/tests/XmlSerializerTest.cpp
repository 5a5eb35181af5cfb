// Objects as XML text inside documents: every kind of value comes back, and texts that are no such
// XML, belong to another class or carry malformed values are refused without a crash.
#include "skandor_logic/XmlSerializer.h"

#include "basalt/Persistent.h"
#include "basalt/Stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarnet
{
namespace
{
// Carries one field for each kind of value the tests send through the XML. SaveImpl names a record
// and then writes its value; LoadImpl is handed a record name and reads with the matching call, so
// both must agree on names and kinds. The first test compares a saved object with its reloaded
// twin, the second loads hand-written texts.
class Sample : public IPersistentStaticImpl<IPersistent>
{
public:
    // This becomes the name of the outermost record, so a text whose outer record is
    // "another_class" has to be refused.
    CString GetPersistID() const override { return "sample"; }
    void SaveImpl(IOStream* s) const override
    {
        s->BeginRecordOut("count");
        s->WriteInt(count);
        s->BeginRecordOut("ratio");
        s->WriteDbl(ratio);
        s->BeginRecordOut("name");
        s->WriteStr(name.GetString());
        s->BeginRecordOut("on");
        s->WriteBool(on);
        s->BeginRecordOut("blob");
        s->WriteBin(blob.data(), int(blob.size()), IOStream::e_PackNone);
        s->BeginRecordOut("inner");
        // The nested composite gives "depth" its own level of records; it has to be closed before
        // saving ends so that the levels balance.
        s->BeginCompositeOut();
        s->BeginRecordOut("depth");
        s->WriteInt(depth);
        s->EndCompositeOut();
    }
    int LoadImpl(IIStream* s, const CString& record) override
    {
        if (record == "count")
            count = s->ReadInt();
        else if (record == "ratio")
            ratio = s->ReadDbl();
        else if (record == "name")
            name = s->ReadStr();
        else if (record == "on")
            on = s->ReadBool();
        else if (record == "blob")
        {
            const void* data = nullptr;
            int length = 0;
            s->ReadBin(data, length);
            // Copies the bytes at once, so the object does not depend on how long the stream keeps
            // its buffer.
            blob.assign(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + length);
        }
        else if (record == "inner")
        {
            s->BeginCompositeIn();
            CString sub;
            // Runs until the composite has no more records. An unknown one is skipped explicitly
            // so that the next call finds the following record.
            while (s->BeginRecordIn(sub))
                if (sub == "depth")
                    depth = s->ReadInt();
                else
                    s->SkipRecord();
        }
        else
            return 0;
        // 1 reports the record as consumed, while the 0 above marks a name this class does not
        // know.
        return 1;
    }

    int count = 0;
    double ratio = 0;
    CString name;
    int on = 0;
    std::vector<unsigned char> blob;
    int depth = 0;
};
} // namespace

TEST(XmlSerializer, EveryKindOfValueComesBack)
{
    Sample out;
    out.count = -16777216;
    // The sum is 0.30000000000000004 as a double; text rounded to 0.3 would fail the exact
    // comparison below.
    out.ratio = 0.1 + 0.2; // needs every digit
    // Mixes markup characters, non-ASCII bytes, a line break, a tab and a trailing space, which
    // XML handling can alter unless they are escaped. The literal is split because the hex escape
    // would otherwise take the C as another digit.
    out.name = "A < B & \"C\" \xc2\xb0"
               "C\r\n\tnext ";
    out.on = 1;
    // The leading zero byte shows that the length counts, not a terminator.
    out.blob = {0x00, 0xff, 0x10};
    out.depth = 3;
    const CString xml = CXmlSerializer::Serialize(out);
    // Position 0 means the XML starts with exactly this text.
    EXPECT_EQ(0, xml.Find("<skandor><record name=\"sample\"><composite><record name=\"count\"><int>-16777216</int>"))
        << xml.GetString();
    EXPECT_NE(-1, xml.Find("<binary>00ff10</binary>"));

    Sample in;
    ASSERT_TRUE(CXmlSerializer::Deserialize(xml, in));
    EXPECT_EQ(out.count, in.count);
    EXPECT_EQ(out.ratio, in.ratio);
    EXPECT_EQ(out.name, in.name);
    EXPECT_EQ(1, in.on);
    EXPECT_EQ(out.blob, in.blob);
    EXPECT_EQ(3, in.depth);
}

TEST(XmlSerializer, RefusesWhatItDidNotWrite)
{
    // Opens 200 nested levels and closes none.
    std::string deep = "<skandor><record name=\"sample\">";
    for (int i = 0; i < 200; ++i)
        deep += "<composite><record name=\"x\">";
    const std::string record = "<skandor><record name=\"sample\"><composite>";
    const char* end = "</composite></record></skandor>";
    // Among the values, 99999999999 exceeds the 32-bit maximum of 2147483647, "abc" has an odd
    // number of hex digits, and "zz" has none.
    const std::vector<std::string> texts = {
        "",
        "not xml at all",
        "<skandor><record name=\"sample\"><composite>", // cut short
        "<other><record name=\"sample\"><composite/></record></other>",
        "<skandor><record name=\"another_class\"><composite/></record></skandor>",
        record + "<record name=\"count\"><int>12abc</int></record>" + end,
        record + "<record name=\"count\"><int>99999999999</int></record>" + end,
        record + "<record name=\"count\"><string>7</string></record>" + end, // a value of another kind
        record + "<record name=\"ratio\"><double>one</double></record>" + end,
        record + "<record name=\"blob\"><binary>abc</binary></record>" + end,
        record + "<record name=\"blob\"><binary>zz</binary></record>" + end,
        record + "<record name=\"count\"></record>" + end,
        record + "<record><int>1</int></record>" + end,
        record + "<record name=\"count\"><float>1</float></record>" + end,
        deep,
    };
    for (const std::string& text : texts)
    {
        Sample in;
        in.depth = 42;
        EXPECT_FALSE(CXmlSerializer::Deserialize(CString(text.c_str()), in)) << text;
    }
    // Records the class does not know are skipped.
    Sample in;
    // The unknown record holds a composite of its own, so skipping must pass the whole subtree for
    // "count" to be read as 5.
    EXPECT_TRUE(CXmlSerializer::Deserialize(
        CString((record +
                 "<record name=\"later\"><composite><record name=\"a\"><int>1</int></record></composite>"
                 "</record><record name=\"count\"><int>5</int></record>" +
                 end)
                    .c_str()),
        in));
    EXPECT_EQ(5, in.count);
}
} // namespace quarnet
