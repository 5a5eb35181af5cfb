#pragma once
// Command bars: the menu bar, tool bars (windows in the site's client area) and popup bars
// (shown only while a popup runs).

#include "afx/Wnd.h"
#include "xtp/Control.h"
#include "xtp/Defines.h"

#include <initializer_list>
#include <memory>
#include <vector>

class CXTPCommandBars;
class CXTPImageManager;

class CXTPCommandBar : public CWnd
{
public:
    CXTPCommandBar();
    ~CXTPCommandBar() override;

    // Shared ownership (popup bars are held by the popups that open them); the creator holds the
    // first reference.
    void InternalAddRef();
    void InternalRelease();

    CXTPControls* GetControls() const { return m_controls.get(); }
    XTPBarType GetType() const { return m_barType; }
    UINT GetBarID() const { return m_barId; }
    void SetBarID(UINT id) { m_barId = id; }
    CString GetTitle() const { return m_title; }
    void SetTitle(const CString& title) { m_title = title; }
    XTPBarPosition GetPosition() const { return m_position; }
    void SetPosition(XTPBarPosition position);
    BOOL IsVisible() const { return m_visible; }
    virtual void SetVisible(BOOL visible);
    DWORD GetFlags() const { return m_flags; }
    void SetFlags(DWORD add, DWORD remove = 0) { m_flags = (m_flags | add) & ~remove; }
    BOOL GetShowGripper() const { return m_gripper; }
    void ShowGripper(BOOL show) { m_gripper = show; }
    void EnableDocking(DWORD flags) { m_docking = flags; }
    // 0 x 0 uses the command bars' size for its kind of bar.
    CSize GetIconSize() const;
    void SetIconSize(CSize size) { m_iconSize = size; }
    CXTPCommandBars* GetCommandBars() const { return m_commandBars; }
    CXTPImageManager* GetImageManager() const;
    // The window that gets the bar's commands and notifications.
    CWnd* GetSite() const;

    // Replaces (bRemoveControls) or extends the controls with the menu's items.
    BOOL LoadMenu(CMenu* menu, BOOL bRemoveControls = TRUE);
    // Buttons for the ids of a registered tool-bar resource (0 = the next one starts a group).
    BOOL LoadToolBar(UINT resourceId);
    BOOL SetButtons(const UINT* ids, int count);

    // Size the bar takes: laid out in a row (top, bottom, floating), or in a column (width, length)
    // while docked at the left or the right.
    CSize CalcSize(CDC* dc = nullptr);
    // Places the controls in the bar's client area and repaints.
    void Reposition();
    // Places the controls again after the bar was moved or sized by its site, repainting only when a
    // control moved (a resized bar repaints anyway): the site lays its bars out at every frame
    // layout, mostly without changing them.
    void RepositionForLayout();
    // The visible control at a client point; null when none.
    CXTPControl* HitTest(POINT point) const;
    // Asks the site which commands are enabled or checked (ON_UPDATE_COMMAND_UI).
    void UpdateCommandUI();
    // Places and repaints the controls again after one of them changed.
    void ControlsChanged();
    // The same for a change of one control's own look (its text, state or size): when no control
    // moved, only that control is repainted.
    void ControlChanged(CXTPControl* control);

    // What the mouse and the keyboard do with the bar now: the control under the mouse (hot), the
    // one held down, the edit or combo box being typed into and its text so far. Null / empty when none.
    CXTPControl* GetHotControl() const { return m_hot; }
    CXTPControl* GetPressedControl() const { return m_pressed; }
    CXTPControl* GetEditingControl() const { return m_editing; }
    CString GetEditingText() const { return m_editText; }
    // The tooltip shown for the hot control (empty when none is shown) and its window.
    CString GetShownToolTip() const;
    CWnd* GetToolTipWnd() const { return m_tip.get(); }
    // The tooltip and the status-bar prompt of a control: its own when set, else the two halves of
    // its command's string resource ("prompt\ntooltip").
    static CString ToolTipOf(const CXTPControl& control);
    static CString PromptOf(const CXTPControl& control);

    // Keyboard access (the menu bar): 0 toggles the keyboard mode (Alt, F10), in which the arrows
    // move between the controls, Enter or Down opens one, a mnemonic opens its control and Escape
    // leaves; a character opens the control with that mnemonic at once (Alt and a letter).
    void KeyboardAccess(UINT ch);
    BOOL IsKeyboardMode() const { return m_keyboard; }

    // A floating bar stands in a small frame of its own (null while docked); the frame's place on
    // the screen is kept while the bar is docked, for the next time it floats.
    CWnd* GetFloatingFrame() const { return m_floatFrame.get(); }
    CRect GetFloatingRect() const { return m_floatRect; }

    void OnPaint();
    void OnLButtonDblClk(UINT flags, POINT point);
    void OnLButtonUp(UINT flags, POINT point);
    void OnLButtonDown(UINT flags, POINT point);
    void OnMouseMove(UINT flags, POINT point);
    void OnMouseLeave();
    void OnCaptureChanged(CWnd* wnd);
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    void OnChar(UINT ch, UINT repeat, UINT flags);
    void OnKillFocus(CWnd* newFocus);
    void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()

protected:
    friend class CXTPCommandBars;
    friend class CXTPControls;
    void Draw(CDC* dc);
    // Sizes the bar's controls and moves their hosted windows; the second tells whether a control
    // moved or changed its size.
    void PlaceControls();
    bool PlaceControlsMoved();
    // Runs a popup control's bar at the control.
    void OpenPopup(CXTPControl* control);
    // The hot control changes: repaint, prompt, tooltip.
    void SetHot(CXTPControl* control);
    void ShowToolTip(bool show);
    void ShowPrompt(CXTPControl* control);
    // Typing into an edit or combo box of the bar; commit sends the control's command to the site.
    void BeginEdit(CXTPControl* control);
    void EndEdit(bool commit);
    void LeaveKeyboardMode(bool restoreFocus);
    // The control whose caption has the mnemonic (case-insensitive); null when none.
    CXTPControl* FindMnemonic(UINT ch) const;
    // Opens a popup control or runs a button's command, as a click would.
    void Activate(CXTPControl* control);
    bool m_keyboard = false;
    HWND m_focusBefore = nullptr;
    // Forgets hot, pressed and editing controls that left the bar.
    void ForgetGoneControls();
    CXTPControl* m_hot = nullptr;
    CXTPControl* m_pressed = nullptr;
    CXTPControl* m_editing = nullptr;
    CString m_editText;
    bool m_editReplace = false; // the first key typed replaces the whole text
    bool m_trackingLeave = false;
    bool m_prompting = false;
    CString m_promptSaved; // the message pane's text before the prompt (sites without a frame)
    std::unique_ptr<CWnd> m_tip;
    XTPBarType m_barType = xtpBarTypeNormal;
    XTPBarPosition m_position = xtpBarTop;
    CXTPCommandBars* m_commandBars = nullptr;
    std::unique_ptr<CXTPControls> m_controls;
    CString m_title;
    UINT m_barId = 0;
    BOOL m_visible = TRUE;
    BOOL m_gripper = TRUE;
    DWORD m_flags = 0;
    DWORD m_docking = 0;
    CSize m_iconSize{0, 0};
    long m_refs = 1;
    XTPBarPosition m_dockedPosition = xtpBarTop; // where a floating bar docks back
    bool m_gripperDrag = false;                  // the docked bar's gripper is held down
    CRect m_floatRect;
    std::unique_ptr<CWnd> m_floatFrame;
};

class CXTPToolBar : public CXTPCommandBar
{
public:
    CXTPToolBar();
};

class CXTPMenuBar : public CXTPToolBar
{
public:
    CXTPMenuBar();
};

class CXTPPopupBar : public CXTPCommandBar
{
public:
    CXTPPopupBar();
    // A popup bar of the command bars (null: of none), holding one reference for the caller.
    static CXTPPopupBar* CreatePopupBar(CXTPCommandBars* commandBars);
    // The window that gets the chosen commands (the command bars' site when none).
    void SetOwner(CWnd* owner) { m_owner = owner; }
    CWnd* GetOwnerWnd() const { return m_owner; }
    // The modal state of the bar's window while a popup runs; base: none.
    virtual void BeginModalState() {}
    virtual void EndModalState() {}

protected:
    CWnd* m_owner = nullptr;
};

namespace quarnet::xtp
{
// A tool-bar resource: the command ids of its buttons in order, 0 for a separator.
void RegisterToolBar(HINSTANCE module, UINT id, std::initializer_list<UINT> ids);
bool FindToolBar(UINT id, std::vector<UINT>& ids);
} // namespace quarnet::xtp
