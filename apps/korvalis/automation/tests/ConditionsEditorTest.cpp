// The conditions editor and the Conditions page of the automation setup: the type buttons and the
// menu of further types, adding, renaming, reordering and deleting conditions with the questions
// asked, the buttons' states, and the page that keeps the set in the project.

#include "AutomationFixture.h"

#include "afx/Menu.h"
#include "afx/WndImpl.h"
#include "basalt/DisplayMenu.h"
#include "basalt/EntryGrid.h"
#include "basalt/SettingsProfile.h"
#include "feedcore/ActionConditionDialogs.h"
#include "feedcore/ActionConditionFactory.h"
#include "feedcore/ActionFunctionFactory.h"
#include "feedcore/ActionFunctionSet.h"
#include "feedcore/ActionFunctionSetPlainPersist.h"
#include "feedcore/DecoratedActionCondition.h"
#include "feedcore/RealtimeFactory.h"
#include "korvalis/automation/ActionConditionsEditor.h"
#include "korvalis/automation/ActionConditionsSetupDialog.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <string>
#include <vector>

namespace quarnet
{

namespace
{
// A condition whose dialog is scripted: it confirms or not and may rename the condition. Its
// description names the condition it refers to, so renames show in other rows.
class EditorCondition : public ActionCondition, public ActionFunctionNameReferences
{
public:
    EditorCondition(const CString& name, const CString& type) : ActionCondition(name), m_type(type) {}
    // Hands back the type the factory was asked for, so a test can tell which button or menu
    // command made a condition.
    CString GetClassId() const override { return m_type; }
    int Evaluate(const CThermo*, ThermoProbeValueSource&, double) override { return 0; }
    // Only "time_pulse" reports no lasting state; its row then carries a second line, "(trigger
    // only)", below the name.
    bool HasLastingState() const override { return m_type != "time_pulse"; }
    CString GetDescription(const ThermoProbeNameConverter*) const override
    {
        // With uses set to "A" the text is "after A". Once OnNameRenamed or OnNameDeleted has
        // changed uses, it becomes "after Hot" or "plain", which is how the tests see that a
        // change reached the other conditions.
        return uses.IsEmpty() ? CString("plain") : "after " + uses;
    }
    int EditUI(CWnd*, ThermoProbeSourceCatalog* image, const ActionConstIO&, bool) override
    {
        sawImage = image != nullptr;
        // Counted before the scripted answer is looked at, so a cancelled dialog counts as opened
        // too.
        ++s_edits;
        if (!s_confirm)
            return 0;
        // An empty s_rename keeps the name. A set one stays in force for each later confirmed
        // dialog until it is cleared.
        if (!s_rename.IsEmpty())
            SetName(s_rename);
        // 1 stands for a confirmed dialog and the 0 above for a cancelled one; the editor keeps a
        // new condition only after the 1.
        return 1;
    }
    ActionFunctionNameReferences* GetNameReferences() override { return this; }
    // The test for an empty uses keeps a condition that refers to nothing from matching an empty
    // name.
    bool UsesName(const CString& name) const override { return !uses.IsEmpty() && name == uses; }
    void OnNameDeleted(const CString& name) override
    {
        if (name == uses)
            uses.Empty();
    }
    void OnNameRenamed(const CString& oldName, const CString& newName) override
    {
        // A reference to some other name stays as it is; only one equal to the old name follows
        // the rename.
        if (oldName == uses)
            uses = newName;
    }

    CString uses;
    bool sawImage = false;
    // Static because the editor creates a condition and opens its dialog within one command, so a
    // test cannot reach the object beforehand. ConditionsEditor::SetUp resets s_confirm and
    // s_rename but not s_edits, so a test that counts dialogs sets it to 0 first.
    static inline bool s_confirm = true;
    static inline int s_edits = 0;
    static inline CString s_rename;

private:
    CString m_type;
};

// A factory of the given types, in order; new conditions are named by type and count.
class EditorFactory : public ActionFunctionFactory
{
public:
    explicit EditorFactory(std::vector<CString> types) : m_types(std::move(types)) {}
    CString GetName() const override { return "test"; }
    // Appends to what names already holds. The order given to the constructor decides the buttons:
    // the first type belongs to kFirstTypeButton, the second to kFirstTypeButton + 1.
    void GetTypeNames(std::vector<CString>& names) const override
    {
        names.insert(names.end(), m_types.begin(), m_types.end());
    }
    // The id serves as its own display name, so a button text such as "Measurement" for
    // "temperature" does not come from this factory.
    CString GetTypeDisplayName(const CString& type) const override { return type; }
    bool Create(const CString& type, ActionFunctionSurrounding* surrounding,
                CRefcountPtr<ActionFunction>& function) const override
    {
        // The name is built on "Condition" and depends on what the surrounding already holds, so
        // tests read it back through Names() instead of spelling it out.
        return CreateNamed(type, MakeFreeActionFunctionName(surrounding, "Condition"), surrounding, function);
    }
    bool CreateNamed(const CString& type, const CString& name, ActionFunctionSurrounding* surrounding,
                     CRefcountPtr<ActionFunction>& function) const override
    {
        // An unknown type fails before function is touched, so the caller's pointer keeps its
        // former value.
        if (std::find(m_types.begin(), m_types.end(), type) == m_types.end())
            return false;
        function = new EditorCondition(name, type);
        function->SetSurrounding(surrounding);
        return true;
    }

private:
    std::vector<CString> m_types;
};

// The menu the editor shows: its commands and texts; no command is chosen.
class RecordingMenuDisplay : public IDisplayMenuFacade
{
public:
    // Returns at once, so a test can open the menu without a user. Each item is kept as its id and
    // text, such as "829 Combination". The list is only appended to: a second opening would add
    // its items after those of the first.
    int TrackPopupMenu(CMenu& menu, UINT flags, int, int, CWnd* owner, const RECT*) override
    {
        shownFlags = flags;
        shownOwner = owner;
        for (UINT i = 0; i < menu.GetMenuItemCount(); ++i)
        {
            CString text;
            const UINT id = menu.GetMenuItemID(static_cast<int>(i));
            // The text is looked up by command id, not by position, so each item needs an id of
            // its own.
            menu.GetMenuString(id, text, MF_BYCOMMAND);
            items.push_back(std::to_string(id) + " " + text.GetString());
        }
        // 0 means that no command was picked; a test that wants one sends the WM_COMMAND itself.
        return 0;
    }
    std::vector<std::string> items;
    UINT shownFlags = 0;
    CWnd* shownOwner = nullptr;
};

// A left click as the user makes it, at a point of the widget.
void ClickEditorWidget(QWidget* widget, QPoint at)
{
    // A failed ASSERT leaves only this function; the calling test goes on to its own checks.
    ASSERT_NE(nullptr, widget);
    const QPointF local(at);
    const QPointF global(widget->mapToGlobal(at));
    // Qt's buttons argument is the state after the event: the left button is held after the press,
    // and nothing is held after the release below.
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
    // sendEvent has delivered both events by now. Pumping runs the work they posted, so the caller
    // can check the outcome right away.
    afx::PumpPending();
}

// Four types fill the type buttons exactly, which leaves kOthersButton hidden.
const std::vector<CString> kEditorFourTypes{"temperature", "daq", "ptz", "time_pulse"};
// The single type left over takes kOthersButton for itself.
const std::vector<CString> kEditorFiveTypes{"temperature", "daq", "ptz", "time_pulse", "combo"};
// Three types are left over, so kOthersButton opens a menu. "A&B" shows how an ampersand in a
// type's name is written there.
const std::vector<CString> kEditorSevenTypes{"temperature", "daq", "ptz", "time_pulse", "combo", "image_header", "A&B"};

// Runs an editor on a host window over the conditions of a session. A test first fills the set
// with Add, then calls Open, then acts through Click or the mouse helpers, and compares the rows
// (Cell) with the set (Names). The session outlives each editor, so conditions stay when a test
// closes one editor and opens the next.
class ConditionsEditor : public test::AutomationFixture
{
protected:
    void SetUp() override
    {
        test::AutomationFixture::SetUp();
        // These statics outlast a test, so a cancelled dialog or a rename set by an earlier one
        // would otherwise carry over.
        EditorCondition::s_confirm = true;
        EditorCondition::s_rename.Empty();
        host.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 600, 560), nullptr, 0);
    }
    void TearDown() override
    {
        // The editor's window is a child of host, so the editor goes first.
        editor.reset();
        host.DestroyWindow();
        // The registered menu display is a local of the test body; the register must not go on
        // pointing to it in later tests.
        CDisplayMenuRegister::Instance().SetImplementation(nullptr);
        test::AutomationFixture::TearDown();
    }
    ActionConditionsEditor& Open(const std::vector<CString>& types)
    {
        // The true passed to Create makes the page editable; the read-only test builds its editor
        // by hand to pass false.
        factory = new EditorFactory(types);
        editor =
            std::make_unique<ActionConditionsEditor>(factory, &session->GetSurrounding(), &session->GetConditions());
        EXPECT_TRUE(editor->Create(&host, true));
        editor->ShowWindow(SW_SHOW);
        return *editor;
    }
    // Puts the condition straight into the set, past the editor, so call it before Open to get a
    // row for it. The set shares ownership, and the returned pointer is good as long as the
    // condition stays in the set.
    EditorCondition* Add(const char* name, const char* uses = "")
    {
        auto* condition = new EditorCondition(name, "temperature");
        condition->uses = uses;
        condition->SetSurrounding(&session->GetSurrounding());
        session->GetConditions().Add(condition);
        return condition;
    }
    CWnd* Item(UINT id) { return editor->GetDlgItem(static_cast<int>(id)); }
    // Reads the control's own style bit, whatever the state of its parents. A control that does
    // not exist counts as not shown, and in Enabled as not enabled.
    bool Shown(UINT id) { return Item(id) && (Item(id)->GetStyle() & WS_VISIBLE) != 0; }
    bool Enabled(UINT id) { return Item(id) && Item(id)->IsWindowEnabled(); }
    CString Text(UINT id)
    {
        CString text;
        Item(id)->GetWindowText(text);
        return text;
    }
    // Sends the button's command directly, so it reaches the editor even when the button is
    // disabled. The tests use this to check that the handlers themselves refuse; MouseClick goes
    // through the widget as a user would.
    void Click(UINT id) { editor->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    // Clicks with the mouse: a button of the page, a cell of the grid.
    void MouseClick(UINT id)
    {
        QWidget* widget = afx::detail::WidgetOf(Item(id)->m_hWnd);
        ASSERT_NE(nullptr, widget);
        ClickEditorWidget(widget, QPoint(widget->width() / 2, widget->height() / 2));
    }
    void MouseClickCell(int row, int column)
    {
        auto* view = qobject_cast<QAbstractItemView*>(afx::detail::WidgetOf(editor->GetGrid().m_hWnd));
        ASSERT_NE(nullptr, view);
        // An item view takes its mouse events in the viewport, and visualRect is in viewport
        // coordinates, so the click has to go there and not to the view itself.
        ClickEditorWidget(view->viewport(), view->visualRect(view->model()->index(row, column)).center());
    }
    // Column 0 holds the name, column 1 the description and column 2 the filter.
    CString Cell(int row, int column) { return editor->GetGrid().GetCellText(row, column); }
    // Leaves out the constant conditions that a session's set also holds, so an index here matches
    // the row of the grid.
    std::vector<CString> Names()
    {
        std::vector<CString> names;
        for (const auto& function : session->GetConditions().GetFunctions())
            if (!IsConstCondition(function->GetName()))
                names.push_back(function->GetName());
        return names;
    }

    CWnd host;
    CRefcountPtr<ProcessControlSession> session{new ProcessControlSession};
    CRefcountPtr<EditorFactory> factory;
    // Declared after session because it works on pointers into it: members are destroyed in
    // reverse order, so the editor goes before the session.
    std::unique_ptr<ActionConditionsEditor> editor;
};

using EditorIds = ActionConditionsEditor;
} // namespace

TEST_F(ConditionsEditor, TypeButtonsFollowTheNumberOfTypesAndFurtherTypesComeFromAMenu)
{
    {
        // The button at kFirstTypeButton + n belongs to type n of the list, so + 2 below is "ptz"
        // and + 3 is "time_pulse".
        Open(kEditorFourTypes);
        EXPECT_EQ(CString("Measurement"), Text(EditorIds::kFirstTypeButton));
        EXPECT_EQ(CString("P&&T"), Text(EditorIds::kFirstTypeButton + 2)) << "ampersands doubled";
        EXPECT_TRUE(Shown(EditorIds::kFirstTypeButton + 3));
        EXPECT_FALSE(Shown(EditorIds::kOthersButton));
        editor.reset();
    }
    {
        Open(kEditorFiveTypes);
        EXPECT_TRUE(Shown(EditorIds::kOthersButton));
        EXPECT_EQ(CString("Combination"), Text(EditorIds::kOthersButton));
        // The fifth button adds its type at once.
        Click(EditorIds::kOthersButton);
        ASSERT_EQ(1u, Names().size());
        EXPECT_EQ(CString("combo"),
                  static_cast<ActionCondition*>(session->GetConditions().Find(Names()[0]))->GetClassId());
        editor.reset();
    }
    // Lives to the end of the test, since the register keeps only a pointer to it and the click
    // further down calls it.
    RecordingMenuDisplay display;
    CDisplayMenuRegister::Instance().SetImplementation(&display);
    Open(kEditorSevenTypes);
    EXPECT_EQ(CString("Timer"), Text(EditorIds::kFirstTypeButton + 3));
    EXPECT_NE(CString("Combination"), Text(EditorIds::kOthersButton)) << "the button keeps its own text";
    Click(EditorIds::kOthersButton);
    // The ids follow the place in the whole type list, not in the menu: "combo" is type 4 and gets
    // 829, "image_header" is type 5 and gets 830, "A&B" is type 6 and gets 831.
    EXPECT_EQ((std::vector<std::string>{"829 Combination", "830 Img Marker", "831 A&&B"}), display.items);
    EXPECT_EQ(2u, display.shownFlags);
    EXPECT_EQ(editor.get(), display.shownOwner);
    // The one condition is the "combo" added through the previous editor.
    EXPECT_EQ(1u, Names().size()) << "opening the menu adds nothing";
    // Plays the choice that the recording display did not make; 830 is "image_header".
    editor->SendMessage(WM_COMMAND, 830, 0);
    ASSERT_EQ(2u, Names().size());
    EXPECT_EQ(CString("image_header"),
              static_cast<ActionCondition*>(session->GetConditions().Find(Names()[1]))->GetClassId());
    EXPECT_EQ(1, editor->GetSelectedIndex()) << "the new row is selected";
}

TEST_F(ConditionsEditor, AddingEditingRenamingAndMovingKeepTheRowsAndTheSetInStep)
{
    Add("A");
    // B refers to A, so renaming A later has to reach a row that was not edited itself.
    Add("B", "A");
    Open(kEditorFourTypes);
    EXPECT_FALSE(editor->IsModified());
    EXPECT_EQ(CString("after A"), Cell(1, 1));

    // A cancelled dialog adds nothing; a confirmed one appends the condition and its row.
    EditorCondition::s_confirm = false;
    // The condition is created and its dialog run before anything enters the set, so a cancel
    // leaves neither a row nor the modified mark.
    Click(EditorIds::kFirstTypeButton);
    EXPECT_EQ(2u, Names().size());
    EXPECT_FALSE(editor->IsModified());
    EditorCondition::s_confirm = true;
    // The fourth type is "time_pulse", the one without a lasting state, hence the second line in
    // its name cell.
    Click(EditorIds::kFirstTypeButton + 3);
    ASSERT_EQ(3u, Names().size());
    EXPECT_EQ(Names()[2] + "\n(trigger only)", Cell(2, 0));
    EXPECT_TRUE(editor->IsModified());

    // Renaming A rewrites B's description too.
    editor->GetGrid().SetCurrentCell(0, 0);
    EditorCondition::s_rename = "Hot";
    Click(EditorIds::kEdit);
    EXPECT_EQ(CString("Hot"), Cell(0, 0));
    EXPECT_EQ(CString("after Hot"), Cell(1, 1));

    // Up on the first row changes nothing; Down swaps with the next row.
    editor->ClearModified();
    // Click gets past the disabled button, so this checks that the handler itself stops at the
    // first row.
    Click(EditorIds::kUp);
    EXPECT_FALSE(editor->IsModified());
    EXPECT_FALSE(Enabled(EditorIds::kUp));
    Click(EditorIds::kDown);
    // The third name was made by the factory, so it is taken from the set.
    EXPECT_EQ((std::vector<CString>{"B", "Hot", Names()[2]}), Names());
    EXPECT_EQ(CString("B"), Cell(0, 0));
    // The selection travels with the moved condition, from row 0 to row 1, which is why Up becomes
    // available.
    EXPECT_EQ(1, editor->GetSelectedIndex());
    EXPECT_TRUE(editor->IsModified());
    EXPECT_TRUE(Enabled(EditorIds::kUp));
    EXPECT_TRUE(test::SaveGalleryWindow(host, "korvalis-automation-conditions-page.png"));
}

TEST_F(ConditionsEditor, DeletingAsksAndNamesEveryUser)
{
    // A has two users, while C is used by nobody; the two deletions below thus get the two
    // different questions.
    Add("A");
    Add("B", "A");
    Add("C", "A");
    Open(kEditorFourTypes);

    // Unused: the short question; No keeps it.
    editor->GetGrid().SetCurrentCell(2, 0);
    {
        test::ModalScript script;
        // The answer has to be queued before the click, because the question is asked and answered
        // inside it.
        script.MessageBox(IDNO);
        Click(EditorIds::kDelete);
        ASSERT_EQ(1u, script.Requests().size());
        EXPECT_EQ(CString("Delete condition 'C'?"), script.Requests()[0].text);
        EXPECT_TRUE(script.Requests()[0].type & MB_YESNO);
    }
    EXPECT_EQ(3u, Names().size());

    // Used: each user on its own line.
    editor->GetGrid().SetCurrentCell(0, 0);
    {
        test::ModalScript script;
        script.MessageBox(IDYES);
        Click(EditorIds::kDelete);
        ASSERT_EQ(1u, script.Requests().size());
        EXPECT_EQ(
            CString("Condition 'A' is used by/as: \n\n   - Condition 'B'\n   - Condition 'C'\n\nDo you really want "
                    "to delete this condition and all items that depend on it?"),
            script.Requests()[0].text);
    }
    // Only A leaves the set. B and C stay, and OnNameDeleted has emptied their uses.
    EXPECT_EQ((std::vector<CString>{"B", "C"}), Names());
    EXPECT_EQ(CString("B"), Cell(0, 0));
    EXPECT_EQ(CString("plain"), Cell(0, 1)) << "the users dropped the deleted name";
    EXPECT_TRUE(editor->IsModified());
}

TEST_F(ConditionsEditor, WithoutASelectionTheRowCommandsAreDisabled)
{
    Open(kEditorFourTypes);
    // With an empty set there is no row to select, so each command that works on a row is off.
    for (UINT id : {EditorIds::kEdit, EditorIds::kDelete, EditorIds::kUp, EditorIds::kDown, EditorIds::kSetFilter})
        EXPECT_FALSE(Enabled(id)) << id;
    // Commands without a selection do nothing (and ask nothing).
    for (UINT id : {EditorIds::kEdit, EditorIds::kDelete, EditorIds::kUp, EditorIds::kDown, EditorIds::kSetFilter})
        Click(id);
    EXPECT_FALSE(editor->IsModified());

    // Add does not go through the editor, so the old one is closed and a new one opened to show
    // the two rows.
    editor.reset();
    Add("A");
    Add("B");
    Open(kEditorFourTypes);
    // Row 1 is the last of two: it can move up but not down.
    editor->GetGrid().SetCurrentCell(1, 0);
    EXPECT_TRUE(Enabled(EditorIds::kEdit));
    EXPECT_TRUE(Enabled(EditorIds::kDelete));
    EXPECT_TRUE(Enabled(EditorIds::kUp));
    EXPECT_FALSE(Enabled(EditorIds::kDown)) << "the last row";
    EXPECT_TRUE(Enabled(EditorIds::kSetFilter));
}

TEST_F(ConditionsEditor, MouseClicksSelectRowsOpenTheirDialogAndRunTheButtons)
{
    Add("A");
    Add("B");
    Open(kEditorFourTypes);
    // A click on a row activates it: the condition's dialog opens; cancelled, nothing changes.
    EditorCondition::s_confirm = false;
    // SetUp leaves this counter alone, so it may still hold dialogs of earlier tests.
    EditorCondition::s_edits = 0;
    MouseClickCell(1, 0);
    EXPECT_EQ(1, EditorCondition::s_edits);
    EXPECT_EQ(1, editor->GetSelectedIndex());
    EXPECT_TRUE(Enabled(EditorIds::kUp));
    EXPECT_FALSE(Enabled(EditorIds::kDown));
    EXPECT_FALSE(editor->IsModified());
    // Up moves B from row 1 to row 0 without opening a dialog, so s_edits stays at 1.
    MouseClick(EditorIds::kUp);
    EXPECT_EQ((std::vector<CString>{"B", "A"}), Names());
    EXPECT_EQ(0, editor->GetSelectedIndex());
    // A type button adds through the new condition's dialog.
    EditorCondition::s_confirm = true;
    MouseClick(EditorIds::kFirstTypeButton + 1);
    EXPECT_EQ(3u, Names().size());
    // One dialog from the click on the row and one from the new condition.
    EXPECT_EQ(2, EditorCondition::s_edits);
}

TEST_F(ConditionsEditor, AReadOnlyPageChangesNothing)
{
    Add("A");
    Add("B");
    factory = new EditorFactory(kEditorFourTypes);
    editor = std::make_unique<ActionConditionsEditor>(factory, &session->GetSurrounding(), &session->GetConditions());
    ASSERT_TRUE(editor->Create(&host, false));
    EditorCondition::s_edits = 0;
    // With row 1 selected, Edit, Delete, Up and the filter would be enabled on an editable page;
    // here they are off because of the false given to Create.
    editor->GetGrid().SetCurrentCell(1, 0);
    for (UINT id : {EditorIds::kEdit, EditorIds::kDelete, EditorIds::kUp, EditorIds::kDown, EditorIds::kSetFilter,
                    EditorIds::kFirstTypeButton})
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_FALSE(editor->GetGrid().IsWindowEnabled());
    // Commands that reach it all the same (the keyboard) change nothing either, and ask nothing.
    for (UINT id :
         {EditorIds::kEdit, EditorIds::kDelete, EditorIds::kUp, EditorIds::kSetFilter, EditorIds::kFirstTypeButton})
        Click(id);
    // Called directly, past the commands, it also refuses: it returns false and opens no dialog.
    EXPECT_FALSE(editor->EditCondition(session->GetConditions().FindCondition("A")));
    EXPECT_EQ(0, EditorCondition::s_edits);
    EXPECT_EQ((std::vector<CString>{"A", "B"}), Names());
    EXPECT_FALSE(editor->IsModified());
}

TEST_F(ConditionsEditor, AFilterWrapsTheConditionOnceAndIsThenEditedInPlace)
{
    Add("A");
    Open(kEditorFourTypes);
    using Ids = ActionConditionDialogIds;
    // Cancelled: the condition stays unwrapped.
    {
        test::ModalScript script;
        script.Dialog(IDCANCEL);
        Click(EditorIds::kSetFilter);
    }
    EXPECT_EQ(nullptr, dynamic_cast<DecoratedActionCondition*>(session->GetConditions().FindCondition("A")));
    EXPECT_FALSE(editor->IsModified());
    // Confirmed: a filter of the same name takes the condition's place and shows in its column.
    {
        test::ModalScript script;
        // The function fills in the field while the dialog is up; the script then closes it with
        // OK.
        script.Dialog(IDOK, [](CWnd& d) { d.SetDlgItemText(Ids::kOnDelay, "2"); });
        Click(EditorIds::kSetFilter);
    }
    // Kept to compare with after the second edit, where an equal pointer shows that the filter was
    // changed in place and not wrapped again.
    auto* filter = dynamic_cast<DecoratedActionCondition*>(session->GetConditions().FindCondition("A"));
    ASSERT_NE(nullptr, filter);
    EXPECT_EQ(filter->DecorationDescription(), Cell(0, 2));
    EXPECT_FALSE(Cell(0, 2).IsEmpty());
    EXPECT_TRUE(editor->IsModified());
    // The filter's column edits the same filter again.
    {
        test::ModalScript script;
        script.Dialog(IDOK, [](CWnd& d) { d.CheckDlgButton(Ids::kInvert, 1); });
        // Column 2 leads to the filter's dialog, whereas a click in column 0 opens that of the
        // condition.
        MouseClickCell(0, 2);
    }
    EXPECT_EQ(static_cast<ActionCondition*>(filter), session->GetConditions().FindCondition("A"));
    EXPECT_TRUE(filter->IsInverted());
    // The delay from the first dialog survives the second, which only ticked the invert box.
    EXPECT_EQ(2, filter->GetOnDelay());
    EXPECT_EQ(1u, Names().size());
}

// ---- the page

namespace
{
class ConditionsPage : public test::AutomationFixture
{
protected:
    CRefcountPtr<SettingsProfile> Section() { return ProjectManager::Instance().GetProjectSection("Conditions"); }
};

// The least a condition needs to stand in a set; it is never edited here, so it has no scripted
// dialog.
class PageCondition : public ActionCondition
{
public:
    explicit PageCondition(const char* name) : ActionCondition(name) {}
    int Evaluate(const CThermo*, ThermoProbeValueSource&, double) override { return 0; }
};
} // namespace

TEST_F(ConditionsPage, WithoutAStoredListTheSetIsEmptiedAndWithoutAProjectNothingIsWritten)
{
    CRefcountPtr<ProcessControlSession> session(new ProcessControlSession);
    ActionConditionFactory& factory = RealtimeFactory::Instance().GetActionConditionFactory();
    {
        // Without a project the section is the null profile.
        session->GetConditions().Add(new PageCondition("Old"));
        CRefcountPtr<SettingsProfile> none(new SettingsProfileNull);
        LoadConditionSet(&session->GetSurrounding(), &factory, *none, session->GetConditions());
        EXPECT_TRUE(session->GetConditions().IsEmpty()) << "a set that held conditions is cleared";
        session->GetConditions().Add(new PageCondition("Kept"));
        // Saving reports success although the null profile stores nothing.
        EXPECT_EQ(1, SaveConditionSet(session->GetConditions(), *none));
        EXPECT_EQ(CString(), none->GetProfileString("ConditionsList", CString())) << "writes go nowhere";
    }
    // The project's section without the value, then with an empty one: an empty set.
    EXPECT_EQ(1, LoadSessionConditions(*session));
    // "Kept" was still in the set before this load, so an empty result shows that it was cleared.
    EXPECT_TRUE(session->GetConditions().IsEmpty());
    session->GetConditions().Add(new PageCondition("Again"));
    // An empty list counts as a valid one: the load returns 1 and removes "Again".
    Section()->WriteProfileString("ConditionsList", "");
    EXPECT_EQ(1, LoadSessionConditions(*session));
    EXPECT_TRUE(session->GetConditions().IsEmpty());
}

TEST_F(ConditionsPage, IsModifiedOnlyWhileTheEditorHasUnsavedChanges)
{
    // A condition type of the test's own, offered by the program's factory beside its own types.
    class PageType : public ActionConditionType
    {
    public:
        CString GetTypeId() const override { return "page_test"; }
        CString GetTypeName() const override { return "Page test"; }
        CRefcountPtr<ActionCondition> Create(const CString& name) const override
        {
            // Reuses the scripted condition, so adding it runs EditUI without a real window.
            return new EditorCondition(name, "page_test");
        }
    } type;
    ActionConditionFactory& factory = RealtimeFactory::Instance().GetActionConditionFactory();
    // The factory gets the address of a local object, so the type has to be unregistered before
    // the test ends.
    factory.RegisterType(&type);
    std::vector<CString> types;
    factory.GetTypeNames(types);
    // A type's menu command is kTypeMenuBase plus its place in the factory's list. The place is
    // looked up because the program's own types share that list.
    const UINT command = ActionConditionsEditor::kTypeMenuBase +
                         static_cast<UINT>(std::find(types.begin(), types.end(), "page_test") - types.begin());

    CWnd host;
    host.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 600, 560), nullptr, 0);
    {
        // The inner block ends the dialog and the page, and with them their use of the type and of
        // host, before both are taken away below.
        ProcessControlSetupDialog dialog;
        ActionConditionsSetupDialog page(&dialog);
        EXPECT_FALSE(page.IsModified()) << "no editor yet";
        EXPECT_EQ(CString("Conditions"), page.GetTitle());
        ASSERT_TRUE(page.CreatePage(&host));
        ASSERT_NE(nullptr, page.GetEditor());
        EXPECT_FALSE(page.IsModified());
        page.GetEditor()->SendMessage(WM_COMMAND, command, 0);
        // The set counts its constant conditions as well, so the two are subtracted to leave the
        // one just added.
        EXPECT_EQ(1u, dialog.GetSession()->GetConditions().GetCount() - 2) << "beside the two constant conditions";
        EXPECT_TRUE(page.IsModified());
        EXPECT_TRUE(page.Commit());
        EXPECT_FALSE(page.IsModified()) << "after a commit";
        page.DestroyWindow();
    }
    factory.UnregisterType(&type);
    host.DestroyWindow();
}
} // namespace quarnet
