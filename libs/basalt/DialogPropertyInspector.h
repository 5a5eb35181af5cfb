#pragma once
// A modal dialog around a property inspector: the properties of one root with their colours, the
// edits recorded by an undo provider, and one row focused when it opens. The dialog takes the size
// its rows need, widened and heightened by the multipliers the caller gives.

#include "afx/Dialog.h"
#include "basalt/PropertyInspector.h"

#include <memory>

namespace quarnet
{
class CDialogPropertyInspector : public CDialog
{
public:
    static constexpr UINT IDD = 2903;
    static constexpr UINT kInspector = 300;

    explicit CDialogPropertyInspector(CWnd* parent = nullptr);
    ~CDialogPropertyInspector() override;

    // The root (not owned) with the colourer of its rows (not owned, may be null).
    void SetRootProperty(IPropComposite* root, IPropertyColorer* colorer);
    // Owned; records the edits made in the dialog.
    void SetUndoProvider(std::unique_ptr<IPropInspectorUndoProvider> provider);
    // The row of the sub-property is focused when the dialog opens; edit 1 opens its editor.
    void SetFocusedSubProperty(IProp* prop, int edit);
    // The rows' own size is multiplied by width and height (each at least 1); the dialog never
    // grows beyond maximum times the size of its template.
    void SetSizeMultipliers(double width, double height, double maximum);
    // Titles the dialog (the text is translated).
    void SetCaption(const CString& caption) { m_caption = caption; }

    CPropertyInspector& GetInspector() { return m_inspector; }

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnSize(UINT type, int cx, int cy);
    DECLARE_MESSAGE_MAP()

private:
    void Layout(int cx, int cy);

    CPropertyInspector m_inspector;
    IPropComposite* m_root = nullptr;
    IPropertyColorer* m_colorer = nullptr;
    std::unique_ptr<IPropInspectorUndoProvider> m_undo;
    IProp* m_focused = nullptr;
    int m_edit = 0;
    double m_width = 1, m_height = 1, m_maximum = 1;
    CString m_caption;
};
} // namespace quarnet
