// Cliparts inside documents: which shapes hold one, the order in which a range's cliparts are
// visited (inline, then floating shapes with their text boxes and groups), counting, finding,
// filling with a frame's images and clearing, and a clipart kept in a document and opened again.
#include "skandor_addin/content/ClipartShape.h"
#include "skandor_addin/content/ClipartCreationContext.h"
#include "skandor_addin/content/ReportClipart.h"
#include "skandor_addin/word/WordCalls.h"

#include "ClipartTestSupport.h"
#include "FakeShapes.h"
#include "com/Activation.h"
#include "com/AtlCom.h"
#include "com/BstrT.h"
#include "com/ClassFactory.h"
#include "com/ComError.h"
#include "com/DispatchProxy.h"
#include "com/SafeArray.h"
#include "officebridge/OfficeBridge.h"
#include "skandor_logic/ReportClipartScheme.h"
#include "skandor_logic/ReportDataProvider.h"
#include "skandor_logic/ReportFieldValues.h"
#include "skandor_logic/tests/support/TestReportProviders.h"
#include "testsupport/TempRoot.h"
#include "win/Registry.h"
#include "word/Word.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarnet
{
namespace
{
using namespace word::dispid;
using test::FloatingClipart;
using test::kProgId;
using test::RecordingFrameData;
using test::RegisteredClipart;
using test::ScriptedDispatch;
using test::Traits;
using test::WordDocument;
using wordcall::Arg;

// The text frame reports HasText 0, so a group offers no text range of its own and its cliparts
// can be reached only through GroupItems, in the order of the vector.
CComPtr<IDispatch> Group(std::vector<CComPtr<IDispatch>> members)
{
    CComPtr<IDispatch> noText = ScriptedDispatch::Make({{TextFrameHasText, ScriptedDispatch::Long(0)}});
    return ScriptedDispatch::Make({{ShapeTextFrame, ScriptedDispatch::Object(noText)},
                                   {ShapeGroupItems, ScriptedDispatch::Object(ScriptedDispatch::Collection(
                                                         GroupItemsCount, GroupItemsItem, std::move(members)))}});
}

// Each clipart becomes its id and image index, followed by its frame id and occurrence number once
// it holds a frame: an Infrared clipart with image index 0 filled from A.irt as the second
// occurrence reads "Infrared0=A.irt#1", an empty one just "Infrared0". The state is read from the
// live controls, so the pointers must still belong to an open document.
std::vector<std::string> Describe(const std::vector<IComNativeReportClipart*>& cliparts)
{
    std::vector<std::string> out;
    for (IComNativeReportClipart* c : cliparts)
        out.push_back(
            std::string(c->GetTraits()->GetId().GetString()) + std::to_string(c->GetTraits()->GetImageIndex()) +
            (c->HasFrame() ? "=" + std::string(c->GetFrameId().GetString()) + "#" + std::to_string(c->GetIndex())
                           : ""));
    return out;
}
} // namespace

// Real inline controls are mixed with scripted shapes, which lets the test fix the order of the
// collections and count how often the floating ones are asked for.
TEST(ClipartShapes, TraversalVisitsInlineThenFloatingShapesTextBoxesAndGroupsInOrder)
{
    // Declared before the document so that it is destroyed after it: the class stays registered
    // until the document is closed and the word processor has quit.
    RegisteredClipart registered;
    WordDocument doc;
    EXPECT_EQ(CString(kProgId), GetClipartClassName());
    // Inline: a clipart, another object's place and a picture without OLE format, a second clipart.
    CComPtr<IDispatch> firstInline = InsertClipartShape(doc.Range(1, 1), Traits("Infrared", 0));
    EXPECT_TRUE(IsClipartInlineShape(firstInline));
    CComPtr<IDispatch> secondInline = InsertClipartShape(doc.Range(8, 8), Traits("Visual", 0));
    CComPtr<IDispatch> inlineShapes = wordcall::Object(doc.Content(), RangeInlineShapes);
    ASSERT_EQ(2, wordcall::Long(inlineShapes, InlineShapesCount));
    CComPtr<IDispatch> otherFormat =
        ScriptedDispatch::Make({{OLEFormatClassType, ScriptedDispatch::Text(u"Forms.TextBox.1")}});
    // This one has an OLE format but another class name, so only the comparison of the class type
    // can reject it.
    CComPtr<IDispatch> otherObject =
        ScriptedDispatch::Make({{InlineShapeOLEFormat, ScriptedDispatch::Object(otherFormat)}});
    // With no properties scripted, even the OLE format is not there to ask for; the check has to
    // answer false instead of letting an error out.
    CComPtr<IDispatch> picture = ScriptedDispatch::Make({});
    EXPECT_FALSE(IsClipartInlineShape(otherObject));
    EXPECT_FALSE(IsClipartInlineShape(picture));
    // The two foreign shapes stand between the real cliparts, so a traversal that stopped at the
    // first shape it cannot use would miss the Visual clipart in fourth place.
    CComPtr<IDispatch> inlineList =
        ScriptedDispatch::Collection(InlineShapesCount, InlineShapesItem,
                                     {wordcall::Object(inlineShapes, InlineShapesItem, {Arg(1L)}), otherObject, picture,
                                      wordcall::Object(inlineShapes, InlineShapesItem, {Arg(2L)})});

    // Floating: a clipart, a text box holding an inline clipart, a group holding a clipart.
    CComPtr<IDispatch> box =
        wordcall::Object(wordcall::Object(doc.document, DocShapes), ShapesAddTextbox,
                         {Arg(1L), Arg(10L), Arg(10L), Arg(100L), Arg(40L), Arg(doc.Range(0, 0).p)});
    CComPtr<IDispatch> boxText = wordcall::Object(wordcall::Object(box, ShapeTextFrame), TextFrameTextRange);
    wordcall::Put(boxText, RangeText, Arg("in box"));
    // Fetched again after the text was replaced, so that the clipart goes into a range taken from
    // the box's present text.
    boxText = wordcall::Object(wordcall::Object(box, ShapeTextFrame), TextFrameTextRange);
    InsertClipartShape(boxText, Traits("Infrared", 2));
    // Two separate controls share image index 1, one floating freely and one in the group. The
    // text box with index 2 stands between them, which makes the visiting order visible in the
    // result.
    CComPtr<IDispatch> shapes = ScriptedDispatch::Collection(
        ShapesCount, ShapesItem,
        {FloatingClipart(Traits("Infrared", 1)), box, Group({FloatingClipart(Traits("Infrared", 1))})});
    // Goes up each time the range is asked for its ShapeRange, which shows whether a search
    // touched the floating shapes at all.
    int shapeRangeAsked = 0;
    CComPtr<IDispatch> range = ScriptedDispatch::Make(
        {{RangeInlineShapes, ScriptedDispatch::Object(inlineList)},
         {RangeShapeRange, ScriptedDispatch::Counting(shapeRangeAsked, ScriptedDispatch::Object(shapes))}});

    std::vector<IComNativeReportClipart*> all;
    // An image index of -1 matches every image of the id; the Visual clipart is left out by its id
    // alone.
    ASSERT_TRUE(FindCliparts(range, "Infrared", -1, all));
    EXPECT_EQ((std::vector<std::string>{"Infrared0", "Infrared1", "Infrared2", "Infrared1"}), Describe(all));
    EXPECT_EQ(4, CountCliparts(range, "Infrared"));
    EXPECT_EQ(1, CountCliparts(range, "Visual"));
    EXPECT_EQ(0, CountCliparts(range, "infrared")); // ids compare with case

    // A first inline match ends the search before any floating shape is asked for.
    shapeRangeAsked = 0;
    IComNativeReportClipart* found = nullptr;
    ASSERT_TRUE(FindClipart(range, "Infrared", -1, found));
    EXPECT_EQ(all[0], found);
    EXPECT_EQ(0, shapeRangeAsked);
    // Without an inline match, the first of the two floating ones.
    ASSERT_TRUE(FindClipart(range, "Infrared", 1, found));
    // Index 1 occurs twice, as all[1] floating and all[3] in the group; the search has to return
    // the earlier one.
    EXPECT_EQ(all[1], found);
    EXPECT_EQ(1, shapeRangeAsked);
    EXPECT_FALSE(FindClipart(range, "Infrared", 7, found));
    // The pointer still held all[1] from the search before, so a failed search must reset it and
    // not leave the old match behind.
    EXPECT_EQ(nullptr, found);
    ASSERT_TRUE(FindCliparts(range, "Infrared", 1, all));
    // The vector came in with four entries and leaves with two: results replace what it held and
    // are not appended.
    EXPECT_EQ(2u, all.size());
    EXPECT_FALSE(FindCliparts(range, "Profile", -1, all));
    EXPECT_TRUE(all.empty());
}

// Cliparts that float and cliparts inside a group, made by the word processor itself: an inline
// clipart floated by InlineShape.ConvertToShape, and a text box holding a clipart grouped with
// another text box by ShapeRange.Group. The traversal visits them in its order (inline, then the
// group's members, then the floating clipart), fills them, and after the document is saved and
// opened again they are all there with their frames. A floating control cannot join a group.
TEST(ClipartShapes, FloatingAndGroupedClipartsOfTheWordProcessorAreVisitedFilledAndKept)
{
    RegisteredClipart registered;
    test::TempDir folder;
    const std::string path = folder.File("shapes.docx");
    // Shared by both halves of the test. After the block below, its pointers refer to controls of
    // a closed document, so it must be filled again before anything reads it.
    std::vector<IComNativeReportClipart*> all;
    {
        // The block ends the first word processor session before the file is opened again, so what
        // is found afterwards can come only from the saved file.
        WordDocument doc;
        CComPtr<IDispatch> inlined = InsertClipartShape(doc.Range(3, 3), Traits("Infrared", 1));
        CComPtr<IDispatch> floating = wordcall::Object(inlined, InlineShapeConvertToShape);
        EXPECT_TRUE(IsClipartShape(floating));
        InsertClipartShape(doc.Range(1, 1), Traits("Infrared", 0));
        CComPtr<IDispatch> shapes = wordcall::Object(doc.document, DocShapes);
        // The arguments are orientation (1 is horizontal), left, top, width, height and the
        // anchor, here the very start of the document.
        CComPtr<IDispatch> holder = wordcall::Object(
            shapes, ShapesAddTextbox, {Arg(1L), Arg(10L), Arg(40L), Arg(120L), Arg(60L), Arg(doc.Range(0, 0).p)});
        CComPtr<IDispatch> text = wordcall::Object(wordcall::Object(holder, ShapeTextFrame), TextFrameTextRange);
        wordcall::Put(text, RangeText, Arg("grouped"));
        InsertClipartShape(wordcall::Object(wordcall::Object(holder, ShapeTextFrame), TextFrameTextRange),
                           Traits("Infrared", 2));
        CComPtr<IDispatch> caption = wordcall::Object(
            shapes, ShapesAddTextbox, {Arg(1L), Arg(140L), Arg(40L), Arg(80L), Arg(20L), Arg(doc.Range(0, 0).p)});
        // The two text boxes stand first among the shapes (anchored at the start), the floating
        // clipart last.
        ASSERT_EQ(3, wordcall::Long(shapes, ShapesCount));
        // Shapes.Range takes several shapes as an array of variants, so the chosen numbers are
        // packed into one. The array's own lower bound is 0, while the shape numbers inside it
        // count from 1.
        auto indexes = [](std::vector<long> chosen)
        {
            Arg list;
            SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, ULONG(chosen.size()));
            for (LONG i = 0; i < LONG(chosen.size()); ++i)
            {
                VARIANT v;
                VariantInit(&v);
                v.vt = VT_I4;
                v.lVal = chosen[size_t(i)];
                // SafeArrayPutElement stores a copy, so the variant may go out of scope with each
                // round of the loop.
                SafeArrayPutElement(array, &i, &v);
            }
            list.v.vt = VT_ARRAY | VT_VARIANT;
            list.v.parray = array;
            return list;
        };
        try
        {
            // Shapes 2 and 3 are the caption box and the floating clipart. The refused call must
            // leave the three shapes as they were, because the next grouping picks them by number
            // again.
            wordcall::Method(wordcall::Object(shapes, ShapesRange, {indexes({2, 3})}), ShapeRangeGroup);
            ADD_FAILURE() << "a floating control joined a group";
        }
        catch (const _com_error& error)
        {
            EXPECT_NE(std::string::npos,
                      std::string(static_cast<const char*>(error.Description())).find("cannot be grouped"));
        }
        CComPtr<IDispatch> group =
            wordcall::Object(wordcall::Object(shapes, ShapesRange, {indexes({1, 2})}), ShapeRangeGroup);
        EXPECT_EQ(2, wordcall::Long(wordcall::Object(group, ShapeGroupItems), GroupItemsCount));
        // Three shapes, less the two that were grouped, plus the group itself make two.
        EXPECT_EQ(2, wordcall::Long(shapes, ShapesCount)) << "the group and the floating clipart";

        ASSERT_TRUE(FindCliparts(doc.Content(), "Infrared", -1, all));
        // Infrared0 is inline and comes first; the group stands before the floating clipart among
        // the shapes, so its Infrared2 precedes Infrared1.
        EXPECT_EQ((std::vector<std::string>{"Infrared0", "Infrared2", "Infrared1"}), Describe(all));
        CRefcountPtr<RecordingFrameData> data = new RecordingFrameData;
        // A clipart's image index picks its file from the list: 0 takes A.irt, 1 takes B.irt and 2
        // takes C.irt, whatever the order of the visit.
        CReportClipartMultiFiller filler({"A.irt", "B.irt", "C.irt"}, data);
        EXPECT_TRUE(TraverseCliparts(doc.Content(), filler));
        FindCliparts(doc.Content(), "Infrared", -1, all);
        EXPECT_EQ((std::vector<std::string>{"Infrared0=A.irt#0", "Infrared2=C.irt#0", "Infrared1=B.irt#0"}),
                  Describe(all));
        wordcall::Method(doc.document, DocSaveAs, {Arg(path.c_str()), Arg(long(word::kFormatXmlDocument))});
    }
    WordDocument reopened;
    CComPtr<IDispatch> opened =
        wordcall::Object(wordcall::Object(reopened.application, AppDocuments), DocsOpen, {Arg(path.c_str())});
    ASSERT_TRUE(FindCliparts(wordcall::Object(opened, DocContent), "Infrared", -1, all));
    EXPECT_EQ((std::vector<std::string>{"Infrared0=A.irt#0", "Infrared2=C.irt#0", "Infrared1=B.irt#0"}), Describe(all))
        << "the floating and the grouped clipart came back with their frames";
    CComPtr<IDispatch> shapes = wordcall::Object(opened, DocShapes);
    // Shape 1 is the group, so the floating clipart is now the second.
    EXPECT_TRUE(IsClipartShape(wordcall::Object(shapes, ShapesItem, {Arg(2L)})));
    // The destructor of WordDocument closes only the document it made itself; this one was opened
    // separately and has to be closed here.
    SilentCloseWordDocument(opened);
}

// Occurrences are counted separately for each pair of id and image index, which the repeated
// Infrared 0, the lone Infrared 1 and the Visual 0 tell apart.
TEST(ClipartShapes, FillersNumberOccurrencesAndTheSingleFillerTakesOnlyItsImage)
{
    RegisteredClipart registered;
    WordDocument doc;
    CComPtr<IDispatch> content = doc.Content();
    InsertClipartShape(doc.Range(1, 1), Traits("Infrared", 0));
    InsertClipartShape(doc.Range(2, 2), Traits("Infrared", 0));
    InsertClipartShape(doc.Range(3, 3), Traits("Infrared", 1));
    InsertClipartShape(doc.Range(4, 4), Traits("Infrared", 5));
    InsertClipartShape(doc.Range(5, 5), Traits("Visual", 0));

    CRefcountPtr<RecordingFrameData> data = new RecordingFrameData;
    // Two files cover the image indexes 0 and 1 only, so the clipart with index 5 ends up without
    // a frame.
    CReportClipartMultiFiller multi({"A.irt", "B.irt"}, data);
    EXPECT_TRUE(TraverseCliparts(content, multi));
    std::vector<IComNativeReportClipart*> all;
    FindCliparts(content, "Infrared", -1, all);
    EXPECT_EQ((std::vector<std::string>{"Infrared0=A.irt#0", "Infrared0=A.irt#1", "Infrared1=B.irt#0", "Infrared5"}),
              Describe(all));
    FindCliparts(content, "Visual", -1, all);
    // Visual starts again at occurrence 0 although A.irt has already gone to two Infrared
    // cliparts.
    EXPECT_EQ((std::vector<std::string>{"Visual0=A.irt#0"}), Describe(all));
    // The data was asked in document order, and also for index 5, which has no file and stays
    // empty.
    EXPECT_EQ((std::vector<std::string>{"Infrared:0:0", "Infrared:0:1", "Infrared:1:0", "Infrared:5:0", "Visual:0:0"}),
              data->requests);
    // The size asked for is the shape's, in the screen's pixels.
    float width = 0, height = 0;
    CClipartShape::FromInlineShape(
        wordcall::Object(wordcall::Object(content, RangeInlineShapes), InlineShapesItem, {Arg(1L)}))
        ->GetSize(width, height);
    // The first recorded size belongs to the first inline shape, the first one visited; 96 is the
    // dots per inch used for the conversion.
    EXPECT_EQ(Word::WordPixelToDevicePixel(width, 96), data->sizes[0].cx);

    ClearCliparts(content);
    FindCliparts(content, "Infrared", -1, all);
    // Clearing removes the frames but keeps each clipart with its id and image index, so the same
    // document can be filled again.
    EXPECT_EQ((std::vector<std::string>{"Infrared0", "Infrared0", "Infrared1", "Infrared5"}), Describe(all));

    CReportClipartSingleFiller single("C.irt", 1, data);
    TraverseCliparts(content, single);
    FindCliparts(content, "Infrared", -1, all);
    // Only the clipart with image index 1 takes C.irt; the others stay as the clearing left them.
    EXPECT_EQ((std::vector<std::string>{"Infrared0", "Infrared0", "Infrared1=C.irt#0", "Infrared5"}), Describe(all));
}

TEST(ClipartShapes, AClipartKeptInADocumentOpensWithItsFrameValuesAndEditorData)
{
    RegisteredClipart registered;
    test::TempDir folder;
    const std::string path = folder.File("report.docx");
    {
        WordDocument doc;
        InsertClipartShape(doc.Range(1, 1), Traits("Infrared", 0));
        IComNativeReportClipart* clipart = nullptr;
        ASSERT_TRUE(FindClipart(doc.Content(), "Infrared", 0, clipart));
        // The 3 is the occurrence index that GetIndex must return after reopening; being other
        // than 0, it cannot be mistaken for a default.
        clipart->SetFrame("C:/images/a.irt", 3, 120, 90, nullptr);
        CRefcountPtr<CReportFieldValueCollection> values = new CReportFieldValueCollection;
        values->AddFieldValue(0, "SPT_VAL", 1, "Spot 1", "20.5");
        clipart->SetFieldValues(values);
        clipart->SetEditorData("zoom=2");
        wordcall::Method(doc.document, DocSaveAs, {Arg(path.c_str()), Arg(long(word::kFormatXmlDocument))});
    }
    WordDocument reopened;
    CComPtr<IDispatch> opened =
        wordcall::Object(wordcall::Object(reopened.application, AppDocuments), DocsOpen, {Arg(path.c_str())});
    // A new pointer to a new control: the one used for filling belonged to the document closed
    // with the block above.
    IComNativeReportClipart* clipart = nullptr;
    ASSERT_TRUE(FindClipart(wordcall::Object(opened, DocContent), "Infrared", 0, clipart));
    EXPECT_EQ(CString("C:/images/a.irt"), clipart->GetFrameId());
    EXPECT_EQ(3, clipart->GetIndex());
    EXPECT_EQ(CString("zoom=2"), clipart->GetEditorData());
    CRefcountPtr<CReportFieldValueCollection> values;
    ASSERT_TRUE(clipart->GetFieldValues(values));
    // Asserted, not just expected, because the next check reads element 0.
    ASSERT_EQ(1u, values->GetValues().size());
    EXPECT_EQ(CString("20.5"), values->GetValues()[0].GetValue().GetValue());
    SilentCloseWordDocument(opened);
}
} // namespace quarnet

namespace quarnet
{
TEST(ClipartShapes, TheScreenRectangleTakesThePlaceFromTheWindowAndTheSizeAtItsZoom)
{
    RegisteredClipart registered;
    WordDocument doc;
    CComPtr<IDispatch> inlineShape = InsertClipartShape(doc.Range(1, 1), Traits("Infrared", 0));
    CRefcountPtr<CClipartShape> shape = CClipartShape::FromInlineShape(inlineShape);
    CComPtr<IDispatch> window = wordcall::Object(doc.document, DocActiveWindow);
    // Set before anything is measured; 200 percent is the source of the factor 2 in the expected
    // sizes.
    wordcall::Put(wordcall::Object(wordcall::Object(window, WindowView), ViewZoom), ZoomPercentage, Arg(200L));

    float width = 0, height = 0;
    // GetSize takes no window and so knows nothing of the zoom, which is why the test doubles the
    // converted size itself.
    shape->GetSize(width, height);
    // Starting at -1 shows up an output that was never written, as the later check of left against
    // 0 relies on.
    long left = -1, top = -1, w = -1, h = -1;
    shape->GetScreenRect(window, &left, &top, &w, &h);
    EXPECT_EQ(Word::WordPixelToDevicePixel(width, 96) * 2, w);
    EXPECT_EQ(Word::WordPixelToDevicePixel(height, 96) * 2, h);
    // Without this, a width of 0 would pass the comparison above, since twice 0 is still 0.
    EXPECT_GT(w, 0);
    // The place alone, as the window gives it for the shape's range.
    long placeLeft = -1, placeTop = -1;
    // Null for width and height asks for the place only, and leaving them out must not change the
    // place returned.
    shape->GetScreenRect(window, &placeLeft, &placeTop, nullptr, nullptr);
    EXPECT_EQ(left, placeLeft);
    EXPECT_EQ(top, placeTop);
    EXPECT_GE(left, 0);
}
} // namespace quarnet
