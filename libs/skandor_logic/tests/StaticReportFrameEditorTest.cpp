// Frame editing in the host's main window: the bridge starts the host's editor, hands its result
// to the report once, keeps running when the host refuses to stop, and gives way to a newer edit.

#include "skandor_logic/StaticReportFrameEditor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarnet
{
namespace
{
class RecordingFrameData : public IReportFrameData, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    int GetImage(const CReportFrameDataImageParams&, ::IStream*) override { return 0; }
    void GetFieldValues(CRefcountPtr<CReportFieldValueCollection>&) override {}
    void GetNotationsTableData(CRefcountPtr<CNotationsTableData>&) override {}
};

class BridgeEditor : public CStaticReportFrameEditor
{
public:
    HWND GetWindow() override { return nullptr; }
    void Start(const CReportFrameEditorStartupInfo& startup) override
    {
        calls.push_back("start " + std::string(startup.GetImageKey().GetString()));
    }
    bool Stop(bool apply, CReportFrameEditorResultInfo& result, CRefcountPtr<IReportFrameData>& data) override
    {
        calls.push_back(apply ? "stop apply" : "stop cancel");
        if (!stops)
            return false;
        if (apply && !focused.empty())
        {
            result = CReportFrameEditorResultInfo(focused.c_str(), CString());
            data = new RecordingFrameData;
        }
        return true;
    }
    std::vector<std::string> calls;
    std::string focused = "0400310041000000";
    bool stops = true;
};

class BridgeFeedback : public IReportFrameEditorFeedback, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    void Apply(const CReportFrameEditorResultInfo& result) override
    {
        heard.push_back("apply " + std::string(result.GetImageKey().GetString()));
    }
    void Cancel() override { heard.push_back("cancel"); }
    void ActivateWindow() override {}
    std::vector<std::string> heard;
};
} // namespace

TEST(StaticReportFrameEditorBridge, ApplyHandsTheFocusedFrameOverOnceAndARefusalKeepsTheEditGoing)
{
    BridgeEditor editor;
    CRefcountPtr<BridgeFeedback> feedback(new BridgeFeedback);
    CRefcountPtr<IReportFrameEditor> out;
    CStaticReportFrameEditorBridge::Start([&]() -> CStaticReportFrameEditor* { return &editor; },
                                          CReportFrameEditorStartupInfo("AB00"), feedback, out);
    ASSERT_TRUE(out);
    EXPECT_EQ(CStaticReportFrameEditorBridge::GetRunning(), static_cast<IReportFrameEditor*>(out));
    EXPECT_EQ(editor.calls, std::vector<std::string>{"start AB00"});

    // The view could not save: the user stays in the editor and the report hears nothing.
    editor.stops = false;
    EXPECT_FALSE(CStaticReportFrameEditorBridge::FinishRunning(true));
    EXPECT_TRUE(feedback->heard.empty());
    ASSERT_TRUE(CStaticReportFrameEditorBridge::GetRunning());

    editor.stops = true;
    EXPECT_TRUE(CStaticReportFrameEditorBridge::FinishRunning(true));
    EXPECT_EQ(feedback->heard, std::vector<std::string>{"apply 0400310041000000"});
    EXPECT_EQ(CStaticReportFrameEditorBridge::GetRunning(), nullptr);
    // Handed over once: later stops do nothing.
    out->Stop();
    EXPECT_FALSE(CStaticReportFrameEditorBridge::FinishRunning(false));
    EXPECT_EQ(feedback->heard.size(), 1u);
}

TEST(StaticReportFrameEditorBridge, NoFocusedImageStoppingAndANewerEditAllCancel)
{
    BridgeEditor editor;
    auto getter = [&]() -> CStaticReportFrameEditor* { return &editor; };
    CRefcountPtr<BridgeFeedback> first(new BridgeFeedback), second(new BridgeFeedback), third(new BridgeFeedback);
    CRefcountPtr<IReportFrameEditor> a, b, c;

    // Applied while a folder was focused: no frame, so the report keeps what it had.
    editor.focused.clear();
    CStaticReportFrameEditorBridge::Start(getter, CReportFrameEditorStartupInfo(""), first, a);
    EXPECT_TRUE(CStaticReportFrameEditorBridge::FinishRunning(true));
    EXPECT_EQ(first->heard, std::vector<std::string>{"cancel"});

    // A second document starts an edit while one runs: the first gives way.
    editor.focused = "0400310041000000";
    CStaticReportFrameEditorBridge::Start(getter, CReportFrameEditorStartupInfo("B"), second, b);
    CStaticReportFrameEditorBridge::Start(getter, CReportFrameEditorStartupInfo("C"), third, c);
    EXPECT_EQ(second->heard, std::vector<std::string>{"cancel"});
    EXPECT_EQ(CStaticReportFrameEditorBridge::GetRunning(), static_cast<IReportFrameEditor*>(c));
    // The report's own stop ends the edit as cancelled.
    c->Stop();
    EXPECT_EQ(third->heard, std::vector<std::string>{"cancel"});
    EXPECT_EQ(CStaticReportFrameEditorBridge::GetRunning(), nullptr);

    // Without the host's editor nothing starts.
    CRefcountPtr<IReportFrameEditor> none;
    CStaticReportFrameEditorBridge::Start([]() -> CStaticReportFrameEditor* { return nullptr; },
                                          CReportFrameEditorStartupInfo("D"), first, none);
    EXPECT_FALSE(none);
}
} // namespace quarnet
