#pragma once
// Controls of command bars: buttons, popups (menus, drop-down buttons, split buttons), edit fields,
// combo boxes, labels and controls that host a window. Each belongs to one control list (CXTPControls),
// which belongs to one command bar.

#include "win/Geometry.h"
#include "win/String.h"
#include "xtp/Defines.h"

#include <memory>
#include <vector>

class CMenu;
class CWnd;
class CXTPControls;
class CXTPCommandBar;
class CXTPCommandBars;

class CXTPControl
{
public:
    CXTPControl();
    virtual ~CXTPControl();
    CXTPControl(const CXTPControl&) = delete;
    CXTPControl& operator=(const CXTPControl&) = delete;

    XTPControlType GetType() const { return m_type; }
    int GetID() const { return m_id; }
    void SetID(int id) { m_id = id; }
    CString GetCaption() const { return m_caption; }
    void SetCaption(const CString& caption);
    CString GetTooltip() const { return m_tooltip; }
    void SetTooltip(const CString& tooltip) { m_tooltip = tooltip; }
    CString GetDescription() const { return m_description; }
    void SetDescription(const CString& description) { m_description = description; }
    CString GetParameter() const { return m_parameter; }
    void SetParameter(const CString& parameter) { m_parameter = parameter; }
    XTPButtonStyle GetStyle() const { return m_style; }
    void SetStyle(XTPButtonStyle style);
    BOOL GetBeginGroup() const { return m_beginGroup; }
    void SetBeginGroup(BOOL beginGroup);
    BOOL IsVisible() const { return m_visible; }
    void SetVisible(BOOL visible);
    BOOL GetEnabled() const { return m_enabled; }
    void SetEnabled(BOOL enabled);
    BOOL GetChecked() const { return m_checked; }
    void SetChecked(BOOL checked);
    DWORD GetFlags() const { return m_flags; }
    void SetFlags(DWORD flags) { m_flags = flags; }
    // The command whose icon the control shows (its own id unless set).
    int GetIconId() const { return m_iconId ? m_iconId : m_id; }
    void SetIconId(int iconId) { m_iconId = iconId; }
    BOOL IsItemDefault() const { return m_default; }
    void SetItemDefault(BOOL isDefault) { m_default = isDefault; }
    // Width asked for (0: the natural width).
    int GetWidth() const { return m_width; }
    void SetWidth(int width);
    // Made for the moment (the toolkit leaves it out of saved state).
    BOOL IsTemporary() const { return m_temporary; }
    void SetTemporary(BOOL temporary) { m_temporary = temporary; }

    CXTPControls* GetControls() const { return m_controls; }
    CXTPCommandBar* GetParent() const;
    int GetIndex() const;
    // The bar that the control opens (popups only).
    virtual CXTPCommandBar* GetCommandBar() const { return nullptr; }
    // Where the bar placed it, in the bar's client coordinates.
    CRect GetRect() const { return m_rect; }
    void SetRect(const CRect& rect) { m_rect = rect; }

protected:
    void Changed();
    XTPControlType m_type = xtpControlButton;

private:
    friend class CXTPControls;
    CXTPControls* m_controls = nullptr;
    int m_id = 0;
    int m_iconId = 0;
    CString m_caption, m_tooltip, m_description, m_parameter;
    XTPButtonStyle m_style = xtpButtonAutomatic;
    BOOL m_beginGroup = FALSE;
    BOOL m_visible = TRUE;
    BOOL m_enabled = TRUE;
    BOOL m_checked = FALSE;
    BOOL m_default = FALSE;
    BOOL m_temporary = FALSE;
    DWORD m_flags = 0;
    int m_width = 0;
    CRect m_rect;
};

class CXTPControlButton : public CXTPControl
{
public:
    CXTPControlButton() { m_type = xtpControlButton; }
};

class CXTPControlLabel : public CXTPControl
{
public:
    CXTPControlLabel() { m_type = xtpControlLabel; }
};

// A menu entry or a button that opens a popup bar; the split kind runs its own command from the button part.
class CXTPControlPopup : public CXTPControl
{
public:
    explicit CXTPControlPopup(XTPControlType type = xtpControlPopup);
    ~CXTPControlPopup() override;
    static CXTPControlPopup* CreateControlPopup(XTPControlType type);

    CXTPCommandBar* GetCommandBar() const override { return m_bar; }
    // Takes a reference on the bar (null removes the popup bar).
    void SetCommandBar(CXTPCommandBar* bar);
    // A new popup bar with the menu's items.
    void SetCommandBar(CMenu* menu);
    // Called as the popup bar is about to open (popup TRUE); a derived control may fill its bar here.
    // FALSE keeps the bar closed.
    virtual BOOL OnSetPopup(BOOL popup);

private:
    CXTPCommandBar* m_bar = nullptr;
};

class CXTPControlEdit : public CXTPControl
{
public:
    CXTPControlEdit() { m_type = xtpControlEdit; }
    CString GetEditText() const { return m_text; }
    void SetEditText(const CString& text);
    BOOL GetReadOnly() const { return m_readOnly; }
    void SetReadOnly(BOOL readOnly) { m_readOnly = readOnly; }

private:
    CString m_text;
    BOOL m_readOnly = FALSE;
};

class CXTPControlComboBox : public CXTPControl
{
public:
    CXTPControlComboBox() { m_type = xtpControlComboBox; }
    int AddString(const CString& text);
    int InsertString(int index, const CString& text);
    int DeleteString(int index);
    void ResetContent();
    int GetCount() const { return static_cast<int>(m_items.size()); }
    // CB_ERR (-1) for an index outside the list.
    int SetCurSel(int index);
    int GetCurSel() const { return m_cur; }
    CString GetLBText(int index) const;
    // The text of the field: the selected item's, or the typed text of an editable combo.
    CString GetEditText() const;
    void SetEditText(const CString& text);
    BOOL GetDropDownListStyle() const { return m_list; }
    void SetDropDownListStyle(BOOL list = TRUE) { m_list = list; }
    int FindStringExact(int start, const CString& text) const;

private:
    std::vector<CString> m_items;
    int m_cur = -1;
    CString m_text;
    BOOL m_list = FALSE;
};

// A control that shows a window of the program inside the bar.
class CXTPControlCustom : public CXTPControl
{
public:
    CXTPControlCustom() { m_type = xtpControlCustom; }
    static CXTPControlCustom* CreateControlCustom(CWnd* control);
    CWnd* GetControl() const { return m_wnd; }
    void SetControl(CWnd* control);
    CSize GetSize() const { return m_size; }
    void SetSize(CSize size) { m_size = size; }

private:
    CWnd* m_wnd = nullptr;
    CSize m_size{0, 0};
};

// The ordered controls of one bar; it owns them.
class CXTPControls
{
public:
    explicit CXTPControls(CXTPCommandBar* parent);
    ~CXTPControls();
    CXTPControls(const CXTPControls&) = delete;
    CXTPControls& operator=(const CXTPControls&) = delete;

    int GetCount() const { return static_cast<int>(m_items.size()); }
    CXTPControl* GetAt(int index) const;
    int IndexOf(const CXTPControl* control) const;
    CXTPCommandBar* GetParent() const { return m_parent; }

    // A new control of the type (its class by the type) with the id, put before the control at
    // `before` (at the end for -1 or a position past the end).
    CXTPControl* Add(XTPControlType type, int id, const CString& parameter = CString(), int before = -1,
                     BOOL temporary = FALSE);
    // Adds a control made by the caller, which the list now owns; a control of another list is refused (null).
    CXTPControl* Add(CXTPControl* control, int id, const CString& parameter = CString(), int before = -1,
                     BOOL temporary = FALSE);
    // Moves one of the list's controls to stand before the control now at `before` (-1: the end).
    void MoveControl(CXTPControl* control, int before);
    // Removes and deletes the control.
    void Remove(CXTPControl* control);
    void Remove(int index);
    void RemoveAll();

    // The first control with the id and type (xtpControlError: any type), depth first through the
    // bars popups open when `recursive`; with `visible` hidden controls (and what they open) are skipped.
    CXTPControl* FindControl(XTPControlType type, int id, BOOL visible, BOOL recursive) const;
    CXTPControl* FindControl(int id) const { return FindControl(xtpControlError, id, FALSE, FALSE); }

    // Appends the menu's items: commands as buttons, separators as group starts, sub-menus as
    // popups; the bar's site may make its own control for an id (WM_XTP_CREATECONTROL).
    BOOL LoadMenu(CMenu* menu);

private:
    CXTPCommandBar* m_parent;
    std::vector<std::unique_ptr<CXTPControl>> m_items;
};

// Makes a control for an id of a bar or menu item, asking the bar's site first.
CXTPControl* XTPCreateControlFor(CXTPControls* controls, UINT id, const CString& caption, CMenu* subMenu, BOOL toolBar,
                                 int before = -1);
