/*
 * Lets a test follow a routine from activation through its executions to their release by reading
 * lines of text in one shared journal. The factory makes a TestActionRoutine, whose CreateExe
 * hands out a TestRoutineExe with its own copy of the label and the needs, so later edits of the
 * routine do not reach an execution already made. The journal and the frame names last for the
 * whole process and nothing here empties them, so a test that compares whole contents has to clear
 * them first.
 */
#pragma once
// A small routine type for the tests of the routine framework (the real types are built
// elsewhere): a label, what its executions require (kind bits 1 complete and 2 display, or -1 for
// work done at once), and traits. Routines and executions write what happens to them into a
// journal, with the frames named by the test.

#include "afx/Dialog.h"
#include "afx/Resource.h"
#include "basalt/CustomException.h"
#include "basalt/Stream.h"
#include "feedcore/ActionRoutineDialog.h"
#include "korvalis/automation/KorvalisActionRoutine.h"
#include "korvalis/automation/KorvalisActionRoutineExe.h"
#include "korvalis/automation/KorvalisActionRoutineFactory.h"

#include <map>
#include <string>
#include <vector>

namespace quarnet::test
{
// The static sits inside an inline function, so all source files that include this header share
// one journal, built on first use.
inline std::vector<std::string>& RoutineJournal()
{
    static std::vector<std::string> journal;
    return journal;
}

// Frames are known by address alone. An entry left behind after its frame is gone would give its
// name to a later frame at the same address.
inline std::map<const CThermo*, std::string>& RoutineFrameNames()
{
    static std::map<const CThermo*, std::string> names;
    return names;
}

// Looks up with find and not with the index operator, so asking for an unnamed frame adds no
// entry. Such a frame, or null without an entry, reads "?".
inline std::string RoutineFrameName(const CThermo* frame)
{
    const auto found = RoutineFrameNames().find(frame);
    return found == RoutineFrameNames().end() ? std::string("?") : found->second;
}

class TestRoutineExe : public KorvalisActionRoutineExe
{
public:
    TestRoutineExe(std::string name, int needs) : m_name(std::move(name)), m_needs(needs) {}
    // Marks the moment the execution is destroyed, so a test can check that it comes after the
    // last phase or the completion.
    ~TestRoutineExe() override { RoutineJournal().push_back(m_name + " released"); }
    // A bit test: needs 3 answers true for kinds 1 and 2, needs 2 only for kind 2, and needs 0 for
    // neither.
    bool Requires(int kind) const override { return (m_needs & kind) != 0; }
    void ProcessFrame(int phase, RealtimeSupply*, CThermo* frame) override
    {
        RoutineJournal().push_back(m_name + " phase " + std::to_string(phase) + " " + RoutineFrameName(frame));
    }
    void Complete(RealtimeSupply*, ThermoDoc* document, CThermo* frame) override
    {
        // The document is only tested for null; a line ends in " in document" when one was passed.
        RoutineJournal().push_back(m_name + " complete " + RoutineFrameName(frame) + (document ? " in document" : ""));
    }

private:
    std::string m_name;
    int m_needs;
};

inline constexpr UINT kTestRoutinePanel = 30498;
inline constexpr UINT kTestRoutineLabel = 1101;

class TestRoutinePanel : public ActionRoutinePanel
{
public:
    TestRoutinePanel() : ActionRoutinePanel(kTestRoutinePanel)
    {
        // The template has to be registered before CreatePanel runs, and the constructor is the
        // last place certain to come earlier.
        afx::RegisterDialog(
            nullptr, afx::DialogTemplate{kTestRoutinePanel,
                                         "",
                                         0,
                                         0,
                                         250,
                                         60,
                                         WS_CHILD,
                                         "MS Shell Dlg",
                                         8,
                                         {
                                             {"Static", 0xFFFF, "Label:", 4, 6, 60, 8, 0},
                                             {"Edit", kTestRoutineLabel, "", 70, 4, 150, 13, WS_TABSTOP | WS_BORDER},
                                         }});
    }
};

class TestActionRoutine : public KorvalisActionRoutine
{
public:
    static constexpr const char* kType = "test_routine";

    explicit TestActionRoutine(CString label = "none", int needs = 1, int traits = 0)
        : label(std::move(label)), needs(needs), traits(traits)
    {
    }
    CString GetTypeName() const override { return kType; }
    CString GetDisplayName() const override { return "Test routine"; }
    int GetTraits() const override { return traits; }
    // The routine keeps no pointer to the panel: on success it passes to the caller, on failure it
    // is deleted here and null is returned.
    ActionRoutinePanel* CreateDialog(CWnd* parent, const ActionConstIO&) override
    {
        auto* panel = new TestRoutinePanel;
        if (!panel->CreatePanel(parent))
        {
            delete panel;
            return nullptr;
        }
        panel->SetDlgItemText(kTestRoutineLabel, label);
        return panel;
    }
    // Without a panel this checks the stored label; with one it checks the edited text and takes
    // it over. An empty text returns before the assignment, so a refused edit leaves the old label
    // in place.
    bool Validate(ActionRoutinePanel* panel) override
    {
        if (!panel)
            return !label.IsEmpty();
        CString text;
        panel->GetDlgItemText(kTestRoutineLabel, text);
        if (text.IsEmpty())
            return false;
        label = text;
        return true;
    }
    CString GetDescription() const override { return "Test: " + label; }
    void Activate(const ActionIO&) override
    {
        // Written before the throw, so a routine labelled "fails" still leaves "fails activated"
        // in the journal.
        RoutineJournal().push_back(std::string(label.GetString()) + " activated");
        if (label == "fails")
            throw new CCustomException("The test routine cannot start.");
    }
    void Deactivate() override { RoutineJournal().push_back(std::string(label.GetString()) + " deactivated"); }
    // False means that there is no execution to follow, and exe is left untouched. Needs of -1
    // journals "at once" and returns false; needs of 3 journals "triggered" and makes an execution
    // that requires both kinds.
    bool CreateExe(ProcessControlSession&, CRefcountPtr<KorvalisActionRoutineExe>& exe) override
    {
        if (needs < 0)
        {
            RoutineJournal().push_back(std::string(label.GetString()) + " at once");
            return false;
        }
        RoutineJournal().push_back(std::string(label.GetString()) + " triggered");
        exe = new TestRoutineExe(label.GetString(), needs);
        return true;
    }
    // Restores the constructor's defaults, so a record absent from the stream yields the default
    // and not the value from before the load.
    void BeforeLoadImpl() override
    {
        label = "none";
        needs = 1;
        traits = 0;
    }
    // The record names must stay the same as those compared in LoadImpl, or a saved value is not
    // found again.
    void SaveImpl(IOStream* stream) const override
    {
        KorvalisActionRoutine::SaveImpl(stream);
        stream->BeginRecordOut("label");
        stream->WriteStr(label);
        stream->BeginRecordOut("requires");
        stream->WriteInt(needs);
        stream->BeginRecordOut("traits");
        stream->WriteInt(traits);
    }
    // Returns 1 when the record was consumed and 0 when the name is unknown, in which case this
    // class has read nothing. The base class is asked first, so its own names win.
    int LoadImpl(IIStream* stream, const CString& name) override
    {
        if (KorvalisActionRoutine::LoadImpl(stream, name))
            return 1;
        if (name == "label")
            label = stream->ReadStr();
        else if (name == "requires")
            needs = stream->ReadInt();
        else if (name == "traits")
            traits = stream->ReadInt();
        else
            return 0;
        return 1;
    }

    CString label;
    int needs;
    int traits;
};

class TestActionRoutineFactory : public ActionRoutineFactory
{
public:
    void GetTypeNames(std::vector<CString>& names) const override { names.push_back(TestActionRoutine::kType); }
    CString GetTypeDisplayName(const CString& type) const override
    {
        return type == TestActionRoutine::kType ? CString("Test routine") : CString();
    }
    // For a foreign type name the routine reference stays as it was and false is returned.
    bool Create(const CString& type, CRefcountPtr<ActionRoutine>& routine) const override
    {
        if (type != TestActionRoutine::kType)
            return false;
        routine = new TestActionRoutine;
        return true;
    }
};

// The test type registered with the program's factory for the scope (a place after the real
// types, so that it never displaces one).
class ScopedTestRoutineType
{
public:
    static constexpr int kOrder = 100;
    ScopedTestRoutineType()
        : m_registration(kOrder, [] { return CRefcountPtr<ActionRoutineFactory>(new TestActionRoutineFactory); })
    {
    }

private:
    ActionRoutineTypeRegistration m_registration;
};
} // namespace quarnet::test
