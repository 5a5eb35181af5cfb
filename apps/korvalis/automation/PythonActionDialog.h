#pragma once
// The settings panels of the Python routines: template 435 (the function reference of
// "python_call") and template 436 (the script of "python_script"), each with a hint on how the
// frame reaches the code. Every change of the edit goes to the routine at once.

#include "basalt/RefCount.h"
#include "feedcore/ActionRoutineDialog.h"
#include "win/String.h"

#include <initializer_list>

struct MSG;

namespace quarnet
{
class ActionRoutinePython;

class PythonActionDialog : public ActionRoutinePanel
{
public:
    static constexpr UINT kCallTemplate = 435;
    static constexpr UINT kScriptTemplate = 436;
    static constexpr UINT kScriptEdit = 824;
    static constexpr UINT kHint = 265;

    // kind: 0 the function call (435), 1 the script (436).
    PythonActionDialog(ActionRoutinePython* routine, int kind);
    ~PythonActionDialog() override;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // The hint of a kind ("?no hint?" for one that has none).
    static CString GetHintText(int kind);

    DECLARE_MESSAGE_MAP()

protected:
    afx_msg void OnScriptChanged();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT kind);

private:
    CRefcountPtr<ActionRoutinePython> m_routine;
    int m_kind;
};

// The Tab key pressed in one of the script edits of the dialog without Shift or Alt held puts four
// blanks at the caret (in place of the selection, undoable) instead of moving the focus. True when
// the key was taken.
bool InsertScriptIndent(CWnd* dialog, const MSG* msg, std::initializer_list<UINT> editIds);
} // namespace quarnet
