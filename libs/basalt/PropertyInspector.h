#pragma once
// A window that lists the properties of a composite property as name and value rows, one row per
// visible child, and edits the values in place: a click on a value, a double click on a row, or
// Enter or F2 on the focused row opens the editor. Texts and numbers are edited in the value cell
// (a number with its unit, which may be kept or left out); Enter or leaving the cell writes the
// text to the property, Escape drops it. A list offers its items in a menu at the cell. A property
// that is read-only, and every property while the inspector is disabled, is not edited. A written
// value raises the property's own change event (the inspector as sender), which climbs to the
// composite; the owner hears its changes there. The owner hands it the composite (not owned) and
// asks it to show changed values again; a styler tunes its sizes, a colourer the rows' colours, and
// an undo provider makes each accepted edit undoable. The shown rows copy to the clipboard as text
// or as a picture. An owner whose composite adds, removes or swaps children lets the inspector
// follow the composite's events (6 a child is about to go, 7 a child changed or came, 9 two were
// swapped); the focused row then stays on its property.

#include "afx/CommonControls.h"
#include "basalt/EventData.h"
#include "basalt/EventSource2.h"
#include "win/Geometry.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace quarnet
{
class IProp;
class IPropComposite;
class IPropString;
class IPropStringList;
class CUndoManager;

// The colours of a property's row; CLR_DEFAULT keeps the inspector's own.
class IPropertyColorer
{
public:
    virtual ~IPropertyColorer() = default;
    virtual COLORREF GetTextColor(IProp* prop) = 0;
    virtual COLORREF GetBackColor(IProp* prop) = 0;
};

// Hears every edit the inspector wrote: the edit texts before and after (a list's stored texts).
class IPropInspectorUndoProvider
{
public:
    virtual ~IPropInspectorUndoProvider() = default;
    // Before the inspector writes the property.
    virtual void OnPropertyEditing(IPropComposite* /*root*/, IProp* /*prop*/) {}
    virtual void OnPropertyEdited(IPropComposite* root, IProp* prop, const CString& before, const CString& after) = 0;
};

// Undo actions in an undo manager. An action does not keep the property: it finds it again through
// the key of its root and the path of tags below it, so that it still works after the objects
// behind the properties were made anew (a shape brought back by another undo), and does nothing
// when they are gone.
class CPropInspectorUndoProvider : public IPropInspectorUndoProvider
{
public:
    // The key of a root that can be found again (empty: the edit is not recorded).
    using RootKeyFn = std::function<CString(IPropComposite*)>;
    // The root of a key now; null when it is gone.
    using FindRootFn = std::function<IPropComposite*(const CString&)>;
    // Told after an undo or redo wrote a value (the owner shows it, marks its document changed).
    using ChangedFn = std::function<void(IProp*)>;

    CPropInspectorUndoProvider(CUndoManager* manager, RootKeyFn rootKey, FindRootFn findRoot, ChangedFn changed = {});
    void OnPropertyEdited(IPropComposite* root, IProp* prop, const CString& before, const CString& after) override;

    // The tags from the root down to the property, joined by "/"; empty when it is not below root.
    static CString TagPath(IPropComposite* root, IProp* prop);
    static IProp* FindByPath(IPropComposite* root, const CString& path);

private:
    CUndoManager* m_manager;
    RootKeyFn m_rootKey;
    FindRootFn m_findRoot;
    ChangedFn m_changed;
};

class CPropertyInspector : public CListCtrl, private IEventSink2<IProp, CPropEventData>
{
public:
    // Sizes, numbers and switches of the inspector's look, by index; a derived styler answers the
    // ones it changes and asks the base for the others.
    class Styler
    {
    public:
        // Size 6: the share of the name column in percent of the width.
        static constexpr int kNameColumnShare = 6;
        virtual ~Styler() = default;
        virtual int GetSize(int index);
        virtual long GetLong(int index);
        virtual bool GetBool(int index);
    };

    // The command of a list's first item in its menu; the next items follow.
    static constexpr UINT kFirstItemCommand = 0x7E00;

    CPropertyInspector();
    ~CPropertyInspector() override;

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // Null: the built-in look. The styler must outlive the inspector's use of it.
    void SetStyler(Styler* styler) { m_styler = styler; }
    Styler* GetStyler() const { return m_styler; }

    // Shows the composite's children (null: nothing); the composite must outlive its use here.
    void SetActiveProperty(IPropComposite* composite);
    IPropComposite* GetActiveProperty() const { return m_composite; }
    // The root of what the inspector shows, with the colourer of its rows (both not owned; null for
    // none): the root becomes the active property.
    void SetRootProperty(IPropComposite* root, IPropertyColorer* colorer);
    IPropComposite* GetRootProperty() const { return m_root; }
    IPropertyColorer* GetColorer() const { return m_colorer; }
    // The provider that records edits (owned; null: edits are not undoable).
    void SetUndoProvider(std::unique_ptr<IPropInspectorUndoProvider> provider);
    IPropInspectorUndoProvider* GetUndoProvider() const { return m_undo.get(); }

    // The browser's copy: query 0 copies the shown rows, query 1 only answers whether it can;
    // picture 0 as tab-separated text, 1 as a picture (bitmap and metafile). Nonzero when it did or
    // could. Nothing to copy without rows.
    int Copy(int query, int picture);
    // The shown rows as name and value texts.
    std::vector<std::pair<CString, CString>> GetRows() const;
    // Shows the current names and values again; rows whose texts did not change are left alone.
    // Answers how many rows changed.
    int RefreshValues();

    // The size the inspector needs for `count` rows.
    CSize ApproximateViewRect(int count) const;

    // The property a row shows, null for none.
    IProp* GetRowProp(int row) const;
    // Opens the value editor of a row; false when the row's property cannot be edited here.
    bool BeginEdit(int row);
    // Whether a text editor is open, and on which row (-1 for none).
    int GetEditRow() const { return m_editRow; }

    // Follows the active composite's events from now on (the composite must then outlive the
    // window or be replaced first); off by default.
    void FollowEvents(bool follow);
    // The index among the composite's children of the property on the focused row; -1 for none.
    int GetFocusedIndex() const;
    // Focuses and selects the row of the composite's child at the index; false when it has none.
    bool SetFocusedIndex(int index);

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    // The items of a list's menu are this window's commands while the menu is up.
    BOOL OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;

private:
    int OnEvent(const IProp* source, CPropEventData* data) override;
    void Unfollow();
    int RowOfChild(int index) const;

    void LayoutColumns();
    bool CanEdit(const IProp* prop) const;
    void EndEdit(int row, const char* text);
    bool ChooseListItem(int row, IPropStringList* list);
    // Rows again when the visible children changed (a list that shows or hides siblings), else
    // the values.
    void ShowChanges();
    bool RowsMatchChildren() const;

    IPropComposite* m_composite = nullptr;
    IPropComposite* m_root = nullptr;
    IPropertyColorer* m_colorer = nullptr;
    std::unique_ptr<IPropInspectorUndoProvider> m_undo;
    int m_editRow = -1;
    // The list whose items the menu offers, while it is up.
    IPropStringList* m_menuList = nullptr;
    // The unit that follows the number in the value text, shown in the editor and taken off again.
    CString m_editUnit;
    Styler* m_styler = nullptr;
    Styler m_defaultStyler;
    bool m_follow = false;
    // The composite whose events it hears, while it does.
    IPropComposite* m_followed = nullptr;
};
} // namespace quarnet
