// The stories of a document by type, the sections a range or the selection lies in, and the
// folders the application names.

#include "WordTestHelpers.h"

#include "win/Folders.h"

namespace quarnet::word::test
{
namespace
{
using namespace dispid;

// GetApplication hands over a reference and the smart pointer takes another, so the first is
// released here. The application stays alive through the returned pointer.
CComPtr<IDispatch> App()
{
    IDispatch* app = nullptr;
    EXPECT_EQ(GetApplication(&app), S_OK);
    CComPtr<IDispatch> result(app);
    if (app)
        app->Release();
    return result;
}

TEST(WordStories, MainTextAndTheLinkedTextBoxesByStoryType)
{
    auto doc = Obj(Obj(App(), AppDocuments), DocsAdd);
    Put(Obj(doc, DocContent), RangeText, Var(u"main"));
    // Fetched once, before any text box exists, and used to the end, so the counts below also show
    // that the collection follows the document.
    auto stories = Obj(doc, DocStoryRanges);
    EXPECT_EQ(Get(stories, StoryRangesCount).Long(), 1);
    // Without text boxes, their story type is no member.
    EXPECT_EQ(Invoke(stories, StoryRangesItem, DISPATCH_METHOD, {Var(5)}).hr, DISP_E_EXCEPTION);

    auto shapes = Obj(doc, DocShapes);
    for (const char16_t* text : {u"one", u"two"})
    {
        auto box = Obj(shapes, ShapesAddTextbox, {Var(1), Var(0.0), Var(0.0), Var(50.0), Var(20.0)});
        Put(Obj(Obj(box, ShapeTextFrame), TextFrameTextRange), RangeText, Var(text));
    }
    EXPECT_EQ(Get(stories, StoryRangesCount).Long(), 2);
    auto main = Obj(stories, StoryRangesItem, {Var(1)});
    // The boxes' two anchor characters stand before the text "main".
    EXPECT_EQ(Get(main, RangeText).Utf8().substr(0, 2), "\x08\x08");
    // The chain links stories of one type. The main text has no second story, so it ends at once
    // and does not lead on to the text boxes.
    EXPECT_EQ(Get(main, RangeNextStoryRange).Object(), nullptr);

    std::vector<std::string> texts;
    // Item 5 gives the first text box story, and each story leads to the next until a null object
    // ends the loop.
    for (CComPtr<IDispatch> story = Obj(stories, StoryRangesItem, {Var(5)}); story;)
    {
        texts.push_back(Get(story, RangeText).Utf8());
        Var next = Get(story, RangeNextStoryRange);
        story = next.Object();
    }
    // Both boxes are anchored at the paragraph's start, the later one before the earlier: the
    // stories follow the anchors.
    ASSERT_EQ(texts.size(), 2u);
    // Only the start is compared, as the story's text goes on after the word with its paragraph
    // end.
    EXPECT_EQ(texts[0].substr(0, 3), "two");
    EXPECT_EQ(texts[1].substr(0, 3), "one");
    for (long missing : {0L, 2L, 12L})
        EXPECT_EQ(Invoke(stories, StoryRangesItem, DISPATCH_METHOD, {Var(missing)}).hr, DISP_E_EXCEPTION) << missing;
    Get(doc, DocClose, {Var(0)});
}

TEST(WordSelection, SectionsOfARangeAreThoseItTouchesAndGoToWalksThem)
{
    auto doc = Obj(Obj(App(), AppDocuments), DocsAdd);
    // In this text "two" starts at 4 and "three" at 8. The breaks go in from the back, so the one
    // at 8 does not move the place of the one at 4. Each adds one character, which puts "two" at 5
    // and "three" at 10.
    Put(Obj(doc, DocContent), RangeText, Var(u"one\rtwo\rthree"));
    // Breaks before "two" and "three": three sections starting at 0, 5 and 10.
    for (long at : {8L, 4L})
        Get(Obj(doc, DocRange, {Var(at), Var(at)}), RangeInsertBreak, {Var(2)});
    auto index = [](IDispatch* section) { return Get(section, SectionIndex).Long(); };
    // An empty range at 5 belongs to the section that starts there, not to the one ending there.
    // The range 6 to 12 touches sections 2 and 3, and the end 20 lies past the text but is
    // accepted.
    const struct
    {
        long start, end, first, count;
    } cases[] = {{0, 0, 1, 1}, {5, 5, 2, 1}, {6, 12, 2, 2}, {0, 20, 1, 3}, {14, 14, 3, 1}};
    for (const auto& c : cases)
    {
        auto sections = Obj(Obj(doc, DocRange, {Var(c.start), Var(c.end)}), RangeSections);
        EXPECT_EQ(Get(sections, SectionsCount).Long(), c.count) << c.start << "-" << c.end;
        EXPECT_EQ(index(Obj(sections, SectionsFirst)), c.first) << c.start;
        // For the range 6 to 12 the last section is 2 + 2 - 1 = 3.
        EXPECT_EQ(index(Obj(sections, SectionsLast)), c.first + c.count - 1) << c.start;
        EXPECT_EQ(index(Obj(sections, SectionsItem, {Var(1)})), c.first) << c.start;
    }

    // GoTo moves the insertion point to a section's start, stopping at the first and the last.
    auto selection = Obj(App(), AppSelection);
    // Starting inside section 2 makes the first step below go to section 3.
    Get(Obj(doc, DocRange, {Var(6), Var(7)}), RangeSelect);
    EXPECT_EQ(index(Obj(Obj(selection, RangeSections), SectionsFirst)), 2);
    // The steps depend on their order, since each starts where the one before left the selection.
    // Here 2 goes to the next section, 3 to the previous, -1 to the last and 1 to the first; the
    // repeated 2 and 3 stay at 10 and 0.
    const struct
    {
        long which;
        long start;
    } steps[] = {{2, 10}, {2, 10}, {3, 5}, {3, 0}, {3, 0}, {-1, 10}, {1, 0}};
    for (const auto& step : steps)
    {
        auto range = Obj(selection, SelGoTo, {Var(0), Var(step.which)});
        EXPECT_EQ(Get(range, RangeStart).Long(), step.start) << step.which;
        // The returned range and the selection must agree, and the selection's start and end must
        // meet, so nothing stays selected.
        EXPECT_EQ(Get(selection, RangeStart).Long(), step.start) << step.which;
        EXPECT_EQ(Get(selection, RangeEnd).Long(), step.start) << step.which;
    }
    EXPECT_EQ(Invoke(selection, SelGoTo, DISPATCH_METHOD, {Var(1), Var(2)}).hr, DISP_E_EXCEPTION) << "pages";
    Get(doc, DocClose, {Var(0)});
}

TEST(WordOptions, DefaultFilePathNamesTheStartupFolderUnderTheRoot)
{
    auto options = Obj(App(), AppOptions);
    const std::string startup = Get(options, OptionsDefaultFilePath, {Var(8)}).Utf8();
    // Searching backwards from position 0 can match at the very start alone, so this tests for a
    // prefix.
    EXPECT_EQ(startup.rfind(std::string(win::QuarnetRoot().GetString()), 0), 0u) << startup;
    EXPECT_TRUE(startup.ends_with("/Microsoft/Word/STARTUP")) << startup;
    // An unknown folder number must raise an error, not return an empty path.
    EXPECT_EQ(Invoke(options, OptionsDefaultFilePath, DISPATCH_METHOD, {Var(99)}).hr, DISP_E_EXCEPTION);
}
} // namespace
} // namespace quarnet::word::test
