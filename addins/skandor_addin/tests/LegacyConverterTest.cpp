// The converters of earlier reports in a document of the word processor: a placeholder of the
// earlier system becomes the clipart of its type at its size, cliparts up to 6.7.0 are made anew,
// report fields named the old way are renamed; what is not theirs stays, and the manager's log.
#include "skandor_addin/content/ClipartShape.h"
#include "skandor_addin/content/LegacyConverterManager.h"
#include "skandor_addin/content/LegacyConverters.h"
#include "skandor_addin/content/LegacyPlaceHolder.h"

#include "ClipartTestSupport.h"
#include "basalt/ProgramLogger.h"
#include "basalt/StreamMemory.h"
#include "com/ComBSTR.h"
#include "com/HGlobal.h"
#include "skandor_addin/word/ReportField.h"
#include "skandor_logic/ReportFieldNameBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarnet
{
namespace
{
using namespace word::dispid;
using wordcall::Arg;

constexpr long kConverterQuoteField = 35;

// A document with the classes it needs. The registration is declared first, so it is in place
// before the document is made and is removed after the document is gone.
struct LegacyConverterWord
{
    test::RegisteredClipart classes; // with the placeholder
    test::WordDocument doc;

    // The index counts from 1, as in the word processor's collections. The shape is looked up anew
    // on each call, which matters after a conversion has replaced it.
    CComPtr<IDispatch> InlineShape(long index)
    {
        return wordcall::Object(wordcall::Object(doc.Content(), RangeInlineShapes), InlineShapesItem, {index});
    }
    long InlineCount() { return wordcall::Long(wordcall::Object(doc.Content(), RangeInlineShapes), InlineShapesCount); }
    // A placeholder of the type at the start of the second paragraph.
    CComPtr<ILegacyPlaceHolder> AddPlaceHolder(const char* type)
    {
        CComPtr<IDispatch> shape = wordcall::Object(wordcall::Object(doc.Range(6, 6), RangeInlineShapes),
                                                    InlineShapesAddOLEObject, {Arg(test::kPlaceHolderProgId)});
        CComPtr<ILegacyPlaceHolder> holder;
        // A function that returns a value can't use the ASSERT macros, so a failed query is
        // recorded and the test goes on.
        EXPECT_EQ(wordcall::Object(wordcall::Object(shape, InlineShapeOLEFormat), OLEFormatObject)
                      ->QueryInterface(IID_ILegacyPlaceHolder, reinterpret_cast<void**>(&holder)),
                  S_OK);
        // The type is kept as the text string under the id "Type". The converter picks the clipart
        // from it.
        holder->put_TextString(CComBSTR("Type"), CComBSTR(type));
        return holder;
    }
    // The range serves both as the place of the new field and as the way to its Fields collection.
    CComPtr<IDispatch> AddField(long at, const char* code)
    {
        CComPtr<IDispatch> range = doc.Range(at, at);
        return wordcall::Object(wordcall::Object(range, RangeFields), FieldsAdd,
                                {Arg(range.p), Arg(kConverterQuoteField), Arg(code)});
    }
    // Fields are numbered from 1 by their place in the text, not by the order in which they were
    // added.
    CString CodeOf(long index)
    {
        CComPtr<IDispatch> field = wordcall::Object(wordcall::Object(doc.Content(), RangeFields), FieldsItem, {index});
        return wordcall::Text(wordcall::Object(field, FieldCode), RangeText);
    }
};

// The property may come back in any numeric type. VariantChangeType turns it into a float, so
// sizes can be compared without knowing which.
float ShapePoints(IDispatch* shape, DISPID id)
{
    VARIANT answer;
    VariantInit(&answer);
    wordcall::Invoke(shape, id, DISPATCH_PROPERTYGET, {}, &answer);
    VARIANT number;
    VariantInit(&number);
    EXPECT_EQ(VariantChangeType(&number, &answer, 0, VT_R4), S_OK);
    VariantClear(&answer);
    return number.fltVal;
}

// Null means that the shape holds no clipart, as with a placeholder left unconverted. The tests
// use that as their check.
IComNativeReportClipart* ClipartIn(IDispatch* inlineShape)
{
    IComNativeReportClipart* clipart = nullptr;
    return CClipartShape::FromInlineShape(inlineShape)->GetControl(clipart) ? clipart : nullptr;
}

// Loads the inline clipart from a record saved by an add-in of the version (0: written before
// versions were kept).
void MakeClipartOfVersion(IDispatch* inlineShape, unsigned long version)
{
    CComPtr<IPersistStreamInit> persist;
    ASSERT_EQ(wordcall::Object(wordcall::Object(inlineShape, InlineShapeOLEFormat), OLEFormatObject)
                  ->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist)),
              S_OK);
    CComPtr<::IStream> stream;
    // TRUE makes the stream free its memory with its last release.
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    {
        // The writer lives in this block alone, so it is finished before the stream is rewound and
        // read.
        CStreamMemory out(stream);
        out.BeginRecordOut(CComReportClipart::kPersistId);
        out.BeginCompositeOut();
        // For 0 the record is left out, not written as 0. That is what an old file looks like, and
        // loading must come to version 0 by itself.
        if (version != 0)
        {
            out.BeginRecordOut("version");
            out.WriteInt(static_cast<int>(version));
        }
        test::Traits("Profile", 2).Save(&out);
        out.EndCompositeOut();
    }
    // Writing leaves the position at the end, and Load reads from the current position.
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    ASSERT_EQ(persist->Load(stream), S_OK);
}

// Texts of one log scope, in the order they were logged. The log is shared by the whole program,
// so a test clears it first if it wants its own lines alone.
std::vector<std::string> LinesOf(const char* scope)
{
    std::vector<std::string> lines;
    for (const CProgramLogger::Line& line : CProgramLogger::GetRecentLines())
        if (line.scope == scope)
            lines.emplace_back(line.text.GetString());
    return lines;
}
} // namespace

// Checks what the new clipart takes from where: id, caption and description follow from the type,
// while colours and default size are those set on the placeholder.
TEST(LegacyConverters, APlaceHolderBecomesTheClipartOfItsTypeAtItsSize)
{
    LegacyConverterWord word;
    CComPtr<ILegacyPlaceHolder> holder = word.AddPlaceHolder("eImageVisual");
    holder->put_ColorBack(0x00FFCC99);
    holder->put_ColorText(0x00FF0000);
    holder->put_Width(150);
    holder->put_Heigth(90);
    holder->put_AutoSizeX(VARIANT_TRUE);
    // Gives up the test's own reference, so that nothing here holds the old control while the
    // conversion replaces its shape.
    holder.Release();
    CComPtr<IDispatch> old = word.InlineShape(1);
    // Measured before the conversion, because afterwards shape 1 is the new clipart and the old
    // size can't be read any more.
    const float width = ShapePoints(old, InlineShapeWidth);
    const float height = ShapePoints(old, InlineShapeHeight);
    CLegacyConverterManager& manager = CLegacyConverterManager::Instance();
    ASSERT_TRUE(manager.NeedsConversion(word.doc.Content()));

    // Cleared after the NeedsConversion call, so the lines compared below come from Convert.
    CProgramLogger::ClearRecentLines();
    EXPECT_TRUE(manager.Convert(word.doc.Content()));
    // Still one shape: the clipart takes the placeholder's place and is not added beside it.
    ASSERT_EQ(word.InlineCount(), 1);
    CComPtr<IDispatch> shape = word.InlineShape(1);
    IComNativeReportClipart* clipart = ClipartIn(shape);
    ASSERT_NE(clipart, nullptr);
    const CReportClipartTraits& traits = *clipart->GetTraits();
    EXPECT_EQ(CString("Visual"), traits.GetId());
    EXPECT_EQ(CString("Visual Image"), traits.GetCaption());
    EXPECT_EQ(CString("Visual image linked to the infrared image."), traits.GetDescription());
    EXPECT_EQ(traits.GetOptions(), 0x8u | 0x1u);
    EXPECT_EQ(traits.GetAllowedOptions(), 0u);
    EXPECT_EQ(traits.GetFirstColor(), 0x00FFCC99u);
    EXPECT_EQ(traits.GetSecondColor(), 0x00FF0000u);
    // The default size is the 150 by 90 set on the placeholder. The size of the shape in the text
    // is a separate value and is compared with the one measured before.
    EXPECT_EQ(traits.GetDefaultSize().cx, 150);
    EXPECT_EQ(traits.GetDefaultSize().cy, 90);
    EXPECT_FLOAT_EQ(ShapePoints(shape, InlineShapeWidth), width);
    EXPECT_FLOAT_EQ(ShapePoints(shape, InlineShapeHeight), height);
    // A second look finds nothing to do, so a converted document is not converted again when it is
    // opened later.
    EXPECT_FALSE(manager.NeedsConversion(word.doc.Content()));

    // The log texts are compared letter by letter, spelling included, so a change to the wording
    // in the manager has to be made here too.
    EXPECT_EQ(LinesOf("quarnet::CLegacyConverterManager::Convert"),
              (std::vector<std::string>{"Starting new format document conversion.",
                                        "Document convertion finished. Happened = 1."}));
    EXPECT_EQ(LinesOf("quarnet::CLegacyConverterManager::ConvertCliparts"),
              (std::vector<std::string>{"Starting clipart conversion. Clipard count = 1.",
                                        "Clipart conversion finished. Converted count = 1."}));
    EXPECT_EQ(LinesOf("quarnet::CLegacyConverterManager::ConvertFields"),
              (std::vector<std::string>{"Starting field conversion. Field count = 0.",
                                        "Field conversion finished. Converted count = 0."}));
    EXPECT_EQ(LinesOf("quarnet::SkandorLegacy542::CLegacy542ReportClipartConverter::Convert"),
              std::vector<std::string>{"Clipart shape converted."});
}

// An unknown type is not an error: the shape stays as it is and the document counts as not
// converted.
TEST(LegacyConverters, APlaceHolderOfAnUnknownTypeStays)
{
    LegacyConverterWord word;
    word.AddPlaceHolder("eImageSomethingNew");
    CLegacyConverterManager& manager = CLegacyConverterManager::Instance();
    EXPECT_FALSE(manager.ConvertCliparts(word.doc.Content()));
    EXPECT_FALSE(manager.Convert(word.doc.Content()));
    ASSERT_EQ(word.InlineCount(), 1);
    EXPECT_EQ(ClipartIn(word.InlineShape(1)), nullptr);
    SkandorLegacy542::CLegacy542ReportClipartConverter converter;
    // The converter still claims the shape, so CanConvert does not depend on the type being known.
    // The type matters only when the clipart is made.
    EXPECT_TRUE(converter.CanConvert(word.InlineShape(1)));
}

TEST(LegacyConverters, ClipartsUpTo607AreMadeAnewWithTheirTraits)
{
    // The limit lies at 6.7.0, which is 0x06070000: major and minor in the upper two bytes, the
    // rest below. That version is still converted, and 0x06070001, one higher, is not. 0 stands
    // for a record without a version.
    const struct
    {
        unsigned long version;
        bool converted;
    } cases[] = {{0, true}, {0x06070000, true}, {0x06070001, false}, {0x070500ED, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.version);
        // A new document for each case, so the clipart of one version can't affect the next.
        LegacyConverterWord word;
        CComPtr<IDispatch> shape = InsertClipartShape(word.doc.Range(6, 6), test::Traits("Profile", 2));
        MakeClipartOfVersion(shape, c.version);
        // Makes sure the record really set the version. Otherwise a case could pass with the
        // version of the clipart just inserted.
        ASSERT_EQ(ClipartIn(word.InlineShape(1))->GetVersion(), c.version);
        // A mark on the old clipart. If it is gone afterwards the clipart was made anew, and if it
        // is there the old one was left in place.
        ClipartIn(word.InlineShape(1))->SetEditorData("zoom=2");
        CLegacyConverterManager& manager = CLegacyConverterManager::Instance();
        EXPECT_EQ(c.converted, manager.NeedsConversion(word.doc.Content()));
        CProgramLogger::ClearRecentLines();
        EXPECT_EQ(c.converted, manager.Convert(word.doc.Content()));
        ASSERT_EQ(word.InlineCount(), 1);
        IComNativeReportClipart* clipart = ClipartIn(word.InlineShape(1));
        ASSERT_NE(clipart, nullptr);
        // Traits must come through in both cases, either carried over to the new clipart or simply
        // untouched.
        EXPECT_EQ(CString("Profile"), clipart->GetTraits()->GetId());
        EXPECT_EQ(2, clipart->GetTraits()->GetImageIndex());
        // A new clipart carries none of the old one's data.
        EXPECT_EQ(c.converted ? CString() : CString("zoom=2"), clipart->GetEditorData());
        // A converted clipart has the current version, 0x070500ED, which lies above the limit and
        // so is not converted again.
        EXPECT_EQ(c.converted ? 0x070500EDul : c.version, clipart->GetVersion());
        if (c.converted)
        {
            EXPECT_EQ(LinesOf("quarnet::SkandorLegacy607::CLegacy607ReportClipartConverter::Convert"),
                      std::vector<std::string>{c.version == 0 ? "Clipart shape converted. Old version is 0.0.0."
                                                              : "Clipart shape converted. Old version is 6.7.0."});
        }
    }
}

TEST(LegacyConverters, WithoutThePlaceHolderClassRegisteredCurrentClipartsNeedNothing)
{
    LegacyConverterWord word;
    InsertClipartShape(word.doc.Range(6, 6), test::Traits("Infrared", 0));
    // Removed only now, because the fixture registers the class for its own lifetime. With the key
    // gone the manager must still handle a document that has current cliparts.
    test::DeleteRegistryTree(HKEY_CLASSES_ROOT, test::kPlaceHolderClassKey);
    CLegacyConverterManager& manager = CLegacyConverterManager::Instance();
    EXPECT_FALSE(manager.NeedsConversion(word.doc.Content()));
    EXPECT_FALSE(manager.Convert(word.doc.Content()));
    ASSERT_EQ(word.InlineCount(), 1);
    EXPECT_NE(ClipartIn(word.InlineShape(1)), nullptr);
}

TEST(LegacyConverters, OldFieldNamesBecomeCurrentOnes)
{
    const CReportFieldIndex image;
    // The index that "s2" in a field text stands for.
    const CReportFieldIndex spot2(e_ReportFieldIndexSpot, 2);
    // A null key means the text must be refused. Otherwise key and index are what the new field
    // name has to be built from.
    const struct
    {
        const char* part;
        const char* key;
        const CReportFieldIndex* index;
    } cases[] = {
        {"%image_date%", "IMG_DATE", &image},
        {" % IMAGE_DATE  % ", "IMG_DATE", &image},
        {"%Spot Value s2%", "SPT_VAL", &spot2},
        {"%NOTE%", "COMMENTS", &image},
        {"%CUSTOM_KEY%", "CUSTOM_KEY", &image},
        {"%SPOT VALUE x%", "SPOT VALUE x", &image}, // "x" is no index: the whole text is the name
        {"%", nullptr, nullptr},
        {"%%", nullptr, nullptr},
        {"%  %", nullptr, nullptr},
        {"%A:B%", nullptr, nullptr}, // no report field can carry the name
        {"text", nullptr, nullptr},
    };
    // "%Spot Value s2%" shows the steps: the percent signs go, the last word "s2" is read as spot
    // 2, and "Spot Value" becomes SPT_VAL. Upper and lower case make no difference. A name without
    // a current counterpart, such as CUSTOM_KEY, is kept as its own key.
    for (const auto& c : cases)
    {
        CString name;
        const bool converted = SkandorLegacy607::CLegacy607ReportFieldConverter::ConvertNamePart(c.part, name);
        EXPECT_EQ(c.key != nullptr, converted) << c.part;
        if (c.key)
        {
            // The expected name comes from the name builder and is not spelled out, so the test
            // checks key and index and not the format of field names.
            EXPECT_EQ(CReportFieldNameBuilder::CreateFieldName(true, 0, c.key, *c.index), name) << c.part;
        }
    }
}

// One field with an old name and one whose text merely contains a percent sign. No clipart is
// present, so the result depends on the fields alone.
TEST(LegacyConverters, FieldsAloneMakeTheConversionHappen)
{
    LegacyConverterWord word;
    word.AddField(8, "\"100%\""); // added first: the field before it moves it on
    word.AddField(1, "\"%image_date%\"");
    CLegacyConverterManager& manager = CLegacyConverterManager::Instance();
    ASSERT_TRUE(manager.NeedsConversion(word.doc.Content()));
    CProgramLogger::ClearRecentLines();
    EXPECT_TRUE(manager.Convert(word.doc.Content()));
    const CString name = CReportFieldNameBuilder::CreateFieldName(true, 0, "IMG_DATE", CReportFieldIndex());
    // Field 1 is the one inserted at position 1, although it was added second. The code holds more
    // than the name, so the test searches in it.
    EXPECT_GE(word.CodeOf(1).Find(name.GetString()), 0) << word.CodeOf(1).GetString();
    // A single percent sign encloses no name, so this field keeps its text. It is counted among
    // the 2 fields looked at but not among the converted.
    EXPECT_GE(word.CodeOf(2).Find("100%"), 0);
    EXPECT_EQ(LinesOf("quarnet::CLegacyConverterManager::ConvertFields"),
              (std::vector<std::string>{"Starting field conversion. Field count = 2.",
                                        "Field conversion finished. Converted count = 1."}));
    EXPECT_EQ(LinesOf("quarnet::CLegacyConverterManager::Convert").back(),
              "Document convertion finished. Happened = 1.");
    // Converted, the field is a report field and nothing is left to do.
    EXPECT_FALSE(manager.NeedsConversion(word.doc.Content()));
}
} // namespace quarnet
