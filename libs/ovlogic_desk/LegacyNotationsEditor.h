#pragma once
// The notations editor: a tree with one row per field and one for the free text. It shows an
// image's notations over the set they come from: a field without the image's own value shows the
// set's. Editing a row's label sets the image's own value; the context menu's Reset drops it.

#include "afx/CommonControls.h"
#include "afx/Menu.h"

#include <memory>
#include <vector>

namespace quarnet
{
class CLegacyNotations;

// The notations of a set (inherited) and the image's own ones over it (edited).
class CLegacyNotationsPair
{
public:
    CLegacyNotationsPair() = default;
    CLegacyNotationsPair(std::shared_ptr<CLegacyNotations> inherited, std::shared_ptr<CLegacyNotations> edited)
        : m_inherited(std::move(inherited)), m_edited(std::move(edited))
    {
    }
    CLegacyNotations* GetInherited() const { return m_inherited.get(); }
    CLegacyNotations* GetEdited() const { return m_edited.get(); }

private:
    std::shared_ptr<CLegacyNotations> m_inherited;
    std::shared_ptr<CLegacyNotations> m_edited;
};

class CLegacyNotationsEditor : public CTreeCtrl
{
public:
    // Events the editor sends to its listeners (OnEditorEvent).
    enum
    {
        // May the rows be rebuilt now? The answer starts false; a listener sets it.
        e_MayRefreshDisplay = 3
    };
    // Commands of the editor's context menu.
    enum
    {
        ID_NOTATIONS_EDIT = 0xE140,
        ID_NOTATIONS_RESET = 0xE141
    };

    CLegacyNotationsEditor();
    ~CLegacyNotationsEditor() override;

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    void SetPreviewMode(bool on) { m_preview = on; }
    bool IsPreviewMode() const { return m_preview; }

    // Shows the pair; the second pair is accepted for the callers that pass one.
    void Load(int flags, const CLegacyNotationsPair& pair, const CLegacyNotationsPair& other);
    const CLegacyNotationsPair& GetPair() const { return m_pair; }

    // Rebuilds the rows from the notations when a listener allows it.
    void CheckDisplayMode();
    // Ends a label edit that is open as Enter would: the typed text becomes the value of its row in
    // the pair on show. Loading and rebuilding end an open edit so first; none is carried over to
    // other notations.
    void EndLabelEdit();

    // Sets the image's own value of a field (an empty name: the free text) as a finished label edit
    // does; false when the row cannot be edited.
    bool EditValue(const CString& field, const CString& value);
    // Drops the image's own value of a field, so the set's shows again.
    bool ResetValue(const CString& field);

    // The field of a row ("" for the free text), or false for no row.
    bool GetRowField(HTREEITEM item, CString& field) const;
    // The row of a field ("" for the free text), or null.
    HTREEITEM FindRow(const CString& field) const;

    // What a row shows: "<name>: <value>".
    static CString RowText(const CString& caption, const CString& value);

protected:
    virtual void OnEditorEvent(int kind, bool& answer);
    // The editor's context menu; derived editors may change it before it shows.
    virtual void PrepareContextMenu(CMenu& menu);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;

    afx_msg void OnContextMenu(CWnd* wnd, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    void Rebuild();
    bool IsEditable(const CString& field) const;

    CLegacyNotationsPair m_pair;
    std::vector<CString> m_rows; // the field of each row, in row order
    bool m_preview = false;
};

// A window that shows notations as lines of text.
class CLegacyNotationsPreviewWnd : public CWnd
{
public:
    // scale: the size of its text relative to the window font.
    explicit CLegacyNotationsPreviewWnd(double scale);
    ~CLegacyNotationsPreviewWnd() override;

    BOOL CreateEx(DWORD exStyle, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void SetNotations(const CLegacyNotations& notations);
    // The lines shown, for the tests and the print of the dialog.
    const std::vector<CString>& GetLines() const { return m_lines; }

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

private:
    double m_scale;
    std::vector<CString> m_lines;
};
} // namespace quarnet
