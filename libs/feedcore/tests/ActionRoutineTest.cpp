// The routine framework of the engine: the routine set (order, moves, activation with rollback),
// its stored form (what is read, skipped and refused), and the routine editor with a routine's
// panel (type choice, trigger choice, Validate on OK, a cancelled edit changes nothing).
#include "afx/Controls.h"
#include "afx/Resource.h"
#include "afx/WinApp.h"
#include "basalt/CustomException.h"
#include "basalt/Stream.h"
#include "feedcore/ActionFunctionSet.h"
#include "feedcore/ActionRoutineDialog.h"
#include "feedcore/ActionRoutineFactory.h"
#include "feedcore/ActionRoutineSet.h"
#include "feedcore/ActionRoutineSetPlainPersist.h"
#include "testsupport/ModalScript.h"
#include "win/Exception.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarnet
{
namespace
{
// The panel's template is registered under this number, and the edit control's number is what the
// tests use to read and type the label.
constexpr UINT kSampleRoutinePanel = 30491;
constexpr UINT kSampleRoutineText = 1101;

// Shared by all the sample routines so that the order of calls across several of them can be seen.
// It outlives each test, so a test must clear it before the calls it wants to check.
std::vector<std::string> g_sampleRoutineCalls;

class SampleRoutinePanel : public ActionRoutinePanel
{
public:
    // The template is registered here, before CreatePanel can look it up by its number. It has the
    // WS_CHILD style because the panel sits inside the routine dialog instead of standing alone.
    SampleRoutinePanel() : ActionRoutinePanel(kSampleRoutinePanel)
    {
        afx::RegisterDialog(
            nullptr, afx::DialogTemplate{kSampleRoutinePanel,
                                         "",
                                         0,
                                         0,
                                         200,
                                         40,
                                         WS_CHILD,
                                         "MS Shell Dlg",
                                         8,
                                         {
                                             {"Static", 0xFFFF, "Label:", 4, 6, 40, 8, 0},
                                             {"Edit", kSampleRoutineText, "", 50, 4, 120, 13, WS_TABSTOP | WS_BORDER},
                                         }});
    }
};

// A routine with one setting of its own ("label", default "none"), a trait, and an activation
// that can fail.
class SampleRoutine : public ActionRoutine
{
public:
    explicit SampleRoutine(const char* type = "sample", int traits = 0) : m_type(type), m_traits(traits) {}
    CString GetTypeName() const override { return m_type; }
    CString GetDisplayName() const override { return m_type == "sample" ? "Sample" : "Other"; }
    int GetTraits() const override { return m_traits; }
    // Ownership of the panel passes to the caller on success; on failure it is deleted here and
    // null is returned. The label can be filled in only after CreatePanel, because the edit
    // control does not exist earlier.
    ActionRoutinePanel* CreateDialog(CWnd* parent, const ActionConstIO&) override
    {
        auto* panel = new SampleRoutinePanel;
        if (!panel->CreatePanel(parent))
        {
            delete panel;
            return nullptr;
        }
        panel->SetDlgItemText(kSampleRoutineText, label);
        return panel;
    }
    // Works in two ways. Without a panel it judges the label already stored; with one it reads the
    // typed text and takes it over only when it is not empty. A refusal therefore leaves the
    // routine as it was.
    bool Validate(ActionRoutinePanel* panel) override
    {
        if (!panel)
            return !label.IsEmpty();
        CString text;
        panel->GetDlgItemText(kSampleRoutineText, text);
        if (text.IsEmpty())
            return false;
        label = text;
        return true;
    }
    CString GetDescription() const override { return m_type + ": " + label; }
    // The call is logged before the failure is thrown, so a start that fails still shows up in the
    // log. The exception is thrown by pointer, as the framework does, and whoever catches it must
    // call Delete.
    void Activate(const ActionIO&) override
    {
        g_sampleRoutineCalls.push_back("activate " + std::string(label.GetString()));
        if (label == "fails")
            throw new CCustomException("Cannot start " + label + ".");
    }
    void Deactivate() override { g_sampleRoutineCalls.push_back("deactivate " + std::string(label.GetString())); }
    // This default is what a stored routine without a "label" record ends up with, which the
    // reading test relies on when it expects "sample: none".
    void BeforeLoadImpl() override { label = "none"; }
    void SaveImpl(IOStream* stream) const override
    {
        ActionRoutine::SaveImpl(stream);
        stream->BeginRecordOut("label");
        stream->WriteStr(label);
    }
    // Returns 1 once a value has been consumed and 0 for a name that neither the base class nor
    // this routine knows, leaving that value in the stream for the caller to deal with.
    int LoadImpl(IIStream* stream, const CString& name) override
    {
        if (ActionRoutine::LoadImpl(stream, name))
            return 1;
        if (name != "label")
            return 0;
        label = stream->ReadStr();
        return 1;
    }

    // Public so that a test can change it directly, for instance to "fails", which makes Activate
    // throw.
    CString label = "none";

private:
    CString m_type;
    int m_traits;
};

class SampleRoutineFactory : public ActionRoutineFactory
{
public:
    void GetTypeNames(std::vector<CString>& names) const override
    {
        names.push_back("sample");
        names.push_back("other");
    }
    CString GetTypeDisplayName(const CString& type) const override
    {
        return type == "sample" ? "Sample" : type == "other" ? "Other" : "";
    }
    // Only the two listed names give a routine. For others the result is false and the pointer is
    // left alone, which is how a stored type that the program does not know gets skipped.
    bool Create(const CString& type, CRefcountPtr<ActionRoutine>& routine) const override
    {
        if (type != "sample" && type != "other")
            return false;
        routine = new SampleRoutine(type == "sample" ? "sample" : "other");
        return true;
    }
};

// The traits exist only in the object and are not stored, so a routine read back from text has
// none of those given here.
CRefcountPtr<SampleRoutine> MakeSample(const char* label, const char* trigger = "Hot", int traits = 0)
{
    CRefcountPtr<SampleRoutine> routine(new SampleRoutine("sample", traits));
    routine->label = label;
    routine->SetTriggerCondition(trigger);
    return routine;
}

// Joins type, label and trigger into one text for each routine, such as "sample: c @Hot", so that
// a single comparison checks order and content. A routine without a trigger ends in a bare "@".
std::vector<std::string> Descriptions(const ActionRoutineSet& set)
{
    std::vector<std::string> texts;
    for (const auto& routine : set.GetRoutines())
        texts.push_back(std::string(routine->GetDescription().GetString()) + " @" +
                        routine->GetTriggerCondition().GetString());
    return texts;
}

// Runs the call and returns the message of the framework exception it throws, or an empty text
// when it returns normally. The message has to be copied out before Delete frees the exception.
CString ThrownRoutineText(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (CException* e)
    {
        char text[512] = {};
        e->GetErrorMessage(text, sizeof text);
        e->Delete();
        return text;
    }
    return CString();
}

// Gives the trigger list a name to show. Its state is constantly 0, because the dialog tests
// choose conditions but do not run them.
class RoutineCondition : public ActionCondition
{
public:
    explicit RoutineCondition(const CString& name) : ActionCondition(name) {}
    int Evaluate(const CThermo*, ThermoProbeValueSource&, double) override { return 0; }
};
} // namespace

TEST(ActionRoutineSetTest, MovesKeepOrderAndActivationRollsBackWhenARoutineFails)
{
    CRefcountPtr<ActionRoutineSet> set(new ActionRoutineSet);
    // Add answers false for null and stores nothing, so the indexes below start with "a" at 0.
    EXPECT_FALSE(set->Add(nullptr));
    EXPECT_TRUE(set->Add(MakeSample("a")));
    // Only this routine carries the trait, so the set must look at all its members and not just at
    // the first.
    EXPECT_TRUE(set->Add(MakeSample("b", "Hot", e_ActionRoutineTraitPython)));
    EXPECT_TRUE(set->Add(MakeSample("c")));
    // Exchanging the ends turns a, b, c into c, b, a. Index 3 is one past the end, so the second
    // call must change nothing.
    set->Swap(0, 2);
    set->Swap(1, 3); // outside: nothing
    EXPECT_EQ((std::vector<std::string>{"sample: c @Hot", "sample: b @Hot", "sample: a @Hot"}), Descriptions(*set));
    EXPECT_TRUE(set->CheckTraitPresent(e_ActionRoutineTraitPython));
    EXPECT_FALSE(set->CheckTraitPresent(e_ActionRoutineTraitPTZ));
    EXPECT_EQ(nullptr, set->GetAt(3));

    // The second routine fails: the first is deactivated again, the third never started.
    static_cast<SampleRoutine*>(set->GetAt(1))->label = "fails";
    // Clears the log first, since it may still hold calls from elsewhere.
    g_sampleRoutineCalls.clear();
    EXPECT_EQ(CString("Cannot start fails."), ThrownRoutineText([&] { set->Activate(ActionIO{}); }));
    EXPECT_EQ((std::vector<std::string>{"activate c", "activate fails", "deactivate c"}), g_sampleRoutineCalls);
    // The set must not count as active after the failed start, or the Deactivate below would stop
    // "c" a second time.
    EXPECT_FALSE(set->IsActive());
    g_sampleRoutineCalls.clear();
    set->Deactivate();
    EXPECT_TRUE(g_sampleRoutineCalls.empty()) << "an inactive set deactivates nothing";
}

TEST(ActionRoutineSetTest, StoredSetReadsBackAndUnusableRecordsAreSkipped)
{
    CRefcountPtr<ActionRoutineFactory> factory(new SampleRoutineFactory);
    CRefcountPtr<ActionRoutineSet> set(new ActionRoutineSet);
    set->Add(MakeSample("first", "Hot"));
    CRefcountPtr<SampleRoutine> other(new SampleRoutine("other"));
    // Braces and the backslash have a meaning in the stored text, so this label reads back
    // correctly only when the writer escapes them.
    other->label = "braces {} and \\";
    other->SetTriggerCondition("Door [1]");
    set->Add(other);
    const CString text = WriteActionRoutineSetText(*set);
    CRefcountPtr<ActionRoutineSet> read(new ActionRoutineSet);
    // A routine already in the target must disappear: reading replaces the content and does not
    // add to it. The same "stale" routine is used in the cases below.
    read->Add(MakeSample("stale"));
    // Starts at -1 so that a reader which leaves the counter unset cannot pass as having skipped 0
    // records.
    int skipped = -1;
    ReadActionRoutineSetText(*read, text, "test", factory, &skipped);
    EXPECT_EQ(0, skipped);
    EXPECT_EQ(Descriptions(*set), Descriptions(*read));
    EXPECT_EQ(CString("other"), read->GetAt(1)->GetTypeName());

    // Each text keeps the routines that can be made; "label" missing reads as the default.
    struct Case
    {
        const char* name;
        const char* text;
        std::vector<std::string> routines;
        int skipped;
    };
    // Skipped counts whole top-level records. An unknown type, a missing type, a record that is
    // not a composite and the foreign "version" record count one each, while the unknown "future"
    // key inside a routine does not count. A key before the type is lost, because no routine
    // exists yet to take it: "early" is dropped and the label stays "none", but the trigger after
    // the type is kept.
    const Case cases[] = {
        {"unknown type",
         "routine { type string {mail} label string {x} }\nroutine { type string {sample} }",
         {"sample: none @"},
         1},
        {"no type", "routine { label string {x} trigger string {Hot} }", {}, 1},
        {"keys before the type",
         "routine { label string {early} type string {sample} trigger string {T} }",
         {"sample: none @T"},
         0},
        {"not a composite", "routine int {4}\nroutine { type string {other} }", {"other: none @"}, 1},
        {"unknown records",
         "version int {3}\nroutine { type string {sample} future { a int {1} } }",
         {"sample: none @"},
         1},
        {"empty text", "  \n", {}, 0},
    };
    for (const Case& c : cases)
    {
        CRefcountPtr<ActionRoutineSet> target(new ActionRoutineSet);
        target->Add(MakeSample("stale"));
        int count = -1;
        ReadActionRoutineSetText(*target, c.text, "test", factory, &count);
        EXPECT_EQ(c.routines, Descriptions(*target)) << c.name;
        EXPECT_EQ(c.skipped, count) << c.name;
    }

    // Malformed text and a value of the wrong kind throw and leave no routine behind.
    for (const char* damaged : {"routine { type string {sample}", "routine { type string {sample} label int {3} }"})
    {
        CRefcountPtr<ActionRoutineSet> target(new ActionRoutineSet);
        target->Add(MakeSample("stale"));
        // The first text lacks its closing brace and the second gives the label as a number. Any
        // message will do; it must only not be empty, as an empty result would mean that nothing
        // was thrown.
        EXPECT_FALSE(ThrownRoutineText([&] { ReadActionRoutineSetText(*target, damaged, "test", factory); }).IsEmpty())
            << damaged;
        EXPECT_TRUE(target->IsEmpty()) << damaged;
    }
}

class ActionRoutineDialogTest : public ::testing::Test
{
protected:
    // Two conditions are needed so that a changed trigger can be told from one left alone.
    void SetUp() override
    {
        conditions->Add(new RoutineCondition("Hot"));
        conditions->Add(new RoutineCondition("Cold"));
    }
    // Chooses an entry as a user would. An ASSERT that fails here ends only this helper, and the
    // calling test step goes on.
    static void SelectCombo(CWnd& dialog, UINT id, const CString& text)
    {
        auto* combo = static_cast<CComboBox*>(dialog.GetDlgItem(static_cast<int>(id)));
        ASSERT_NE(nullptr, combo);
        const int index = combo->FindStringExact(-1, text);
        ASSERT_GE(index, 0) << text.GetString();
        combo->SetCurSel(index);
        // SetCurSel does not notify the parent, so the selection message is sent by hand. Without
        // it the dialog would keep the old type's panel or the old trigger.
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo->GetSafeHwnd()));
    }

    CWinApp app{"routinedialog"};
    CRefcountPtr<ActionConditionSet> conditions{new ActionConditionSet};
    CRefcountPtr<ActionRoutineFactory> factory{new SampleRoutineFactory};
};

TEST_F(ActionRoutineDialogTest, AddingChoosesTheTypeHostsItsPanelAndValidatesOnOK)
{
    test::ModalScript script;
    bool panelShown = false;
    // The steps all serve one DoModal call below. The first OK has no trigger and brings up the
    // message box; the second has a trigger but an empty label, which the panel's Validate
    // refuses; the third has "Gate" and closes the dialog.
    script
        .Dialog(IDOK,
                [&](CWnd& window)
                {
                    auto& dialog = static_cast<ActionRoutineDialog&>(window);
                    EXPECT_EQ(CString("sample"), dialog.GetEditedRoutine()->GetTypeName()) << "the first type";
                    // Changing the type replaces both the edited routine and its panel, so they
                    // are fetched from the dialog again afterwards.
                    SelectCombo(dialog, ActionRoutineDialog::kTypeList, "Other");
                    ASSERT_NE(nullptr, dialog.GetPanel());
                    panelShown = dialog.GetPanel()->IsWindowVisible() != FALSE;
                    EXPECT_EQ(CString("other"), dialog.GetEditedRoutine()->GetTypeName());
                    // No trigger chosen yet: OK is refused with a message.
                })
        .MessageBox(IDOK)
        .Dialog(IDOK,
                [&](CWnd& window)
                {
                    // A trigger, but the panel's Validate refuses an empty label.
                    SelectCombo(window, ActionRoutineDialog::kTriggerList, "Cold");
                    static_cast<ActionRoutineDialog&>(window).GetPanel()->SetDlgItemText(kSampleRoutineText, "");
                })
        .Dialog(IDOK, [&](CWnd& window)
                { static_cast<ActionRoutineDialog&>(window).GetPanel()->SetDlgItemText(kSampleRoutineText, "Gate"); });
    // The script must be set up before DoModal, which returns only when the dialog has closed.
    ActionRoutineDialog dialog(factory, conditions, ActionConstIO{}, nullptr);
    ASSERT_EQ(IDOK, dialog.DoModal());
    EXPECT_TRUE(panelShown);
    ASSERT_NE(nullptr, dialog.GetRoutine());
    EXPECT_EQ(CString("other: Gate"), dialog.GetRoutine()->GetDescription());
    EXPECT_EQ(CString("Cold"), dialog.GetRoutine()->GetTriggerCondition());
    EXPECT_EQ(nullptr, dialog.GetPanel()) << "the panel goes with the dialog";
}

TEST_F(ActionRoutineDialogTest, EditingWorksOnACopySoThatCancelChangesNothing)
{
    CRefcountPtr<SampleRoutine> routine = MakeSample("Gate", "Hot");
    // The same changes are made in both runs below, so the difference in the results comes only
    // from the button that ends the dialog.
    const auto edit = [&](CWnd& window)
    {
        auto& dialog = static_cast<ActionRoutineDialog&>(window);
        EXPECT_FALSE(dialog.GetDlgItem(ActionRoutineDialog::kTypeList)->IsWindowEnabled()) << "the type is fixed";
        CString shown;
        dialog.GetPanel()->GetDlgItemText(kSampleRoutineText, shown);
        EXPECT_EQ(CString("Gate"), shown);
        SelectCombo(dialog, ActionRoutineDialog::kTriggerList, "Cold");
        dialog.GetPanel()->SetDlgItemText(kSampleRoutineText, "Door");
    };
    {
        // The inner block ends this script and dialog before the second pair is made, so two
        // scripts do not exist at the same time.
        test::ModalScript script;
        script.Dialog(IDCANCEL, edit);
        ActionRoutineDialog dialog(routine, factory, conditions, ActionConstIO{}, nullptr);
        EXPECT_EQ(IDCANCEL, dialog.DoModal());
        // After a cancel there is no result to take, and the caller's routine still has its label
        // and trigger although both were changed in the dialog.
        EXPECT_EQ(nullptr, dialog.GetRoutine());
        EXPECT_EQ(CString("sample: Gate"), routine->GetDescription());
        EXPECT_EQ(CString("Hot"), routine->GetTriggerCondition());
    }
    test::ModalScript script;
    script.Dialog(IDOK, edit);
    ActionRoutineDialog dialog(routine, factory, conditions, ActionConstIO{}, nullptr);
    ASSERT_EQ(IDOK, dialog.DoModal());
    ASSERT_NE(nullptr, dialog.GetRoutine());
    // Compares the pointers: the dialog hands out its own object, and it is up to the caller to
    // put that in place of the original.
    EXPECT_NE(static_cast<ActionRoutine*>(routine), dialog.GetRoutine()) << "a copy";
    EXPECT_EQ(CString("sample: Door"), dialog.GetRoutine()->GetDescription());
    EXPECT_EQ(CString("Cold"), dialog.GetRoutine()->GetTriggerCondition());
    EXPECT_EQ(CString("sample: Gate"), routine->GetDescription()) << "the original stays until it is replaced";
}
} // namespace quarnet
