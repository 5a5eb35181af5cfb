// The stories of a document by type, and the folders the application names.

#include "WordTestHelpers.h"

#include "win/Folders.h"

namespace quarnet::word::test
{
namespace
{
using namespace dispid;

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
    EXPECT_EQ(Get(main, RangeText).Utf8().substr(0, 2), "\x08\x08");
    EXPECT_EQ(Get(main, RangeNextStoryRange).Object(), nullptr);

    std::vector<std::string> texts;
    for (CComPtr<IDispatch> story = Obj(stories, StoryRangesItem, {Var(5)}); story;)
    {
        texts.push_back(Get(story, RangeText).Utf8());
        Var next = Get(story, RangeNextStoryRange);
        story = next.Object();
    }
    // Both boxes are anchored at the paragraph's start, the later one before the earlier: the
    // stories follow the anchors.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].substr(0, 3), "two");
    EXPECT_EQ(texts[1].substr(0, 3), "one");
    for (long missing : {0L, 2L, 12L})
        EXPECT_EQ(Invoke(stories, StoryRangesItem, DISPATCH_METHOD, {Var(missing)}).hr, DISP_E_EXCEPTION) << missing;
    Get(doc, DocClose, {Var(0)});
}

TEST(WordOptions, DefaultFilePathNamesTheStartupFolderUnderTheRoot)
{
    auto options = Obj(App(), AppOptions);
    const std::string startup = Get(options, OptionsDefaultFilePath, {Var(8)}).Utf8();
    EXPECT_EQ(startup.rfind(std::string(win::QuarnetRoot().GetString()), 0), 0u) << startup;
    EXPECT_TRUE(startup.ends_with("/Microsoft/Word/STARTUP")) << startup;
    EXPECT_EQ(Invoke(options, OptionsDefaultFilePath, DISPATCH_METHOD, {Var(99)}).hr, DISP_E_EXCEPTION);
}
} // namespace
} // namespace quarnet::word::test
