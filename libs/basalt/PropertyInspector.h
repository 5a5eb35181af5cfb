#pragma once
// A window that lists the properties of a composite property as name and value rows, one row per
// visible child, and edits the values in place: a click on a value, a double click on a row, or
// Enter or F2 on the focused row opens the editor. Texts and numbers are edited in the value cell
// (a number with its unit, which may be kept or left out); Enter or leaving the cell writes the
// text to the property, Escape drops it. A list offers its items in a menu at the cell. A property
// that is read-only, and every property while the inspector is disabled, is not edited. A written
// value raises the property's own change event (the inspector as sender), which climbs to the
// composite; the owner hears its changes there. The owner hands it the composite (not owned) and
// asks it to show changed values again; a styler tunes its sizes.

#include "afx/CommonControls.h"
#include "win/Geometry.h"

namespace quarnet
{
class IProp;
class IPropComposite;
class IPropStringList;

class CPropertyInspector : public CListCtrl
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

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    // The items of a list's menu are this window's commands while the menu is up.
    BOOL OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;

private:
    void LayoutColumns();
    bool CanEdit(const IProp* prop) const;
    void EndEdit(int row, const char* text);
    bool ChooseListItem(int row, IPropStringList* list);
    // Rows again when the visible children changed (a list that shows or hides siblings), else
    // the values.
    void ShowChanges();
    bool RowsMatchChildren() const;

    IPropComposite* m_composite = nullptr;
    int m_editRow = -1;
    // The list whose items the menu offers, while it is up.
    IPropStringList* m_menuList = nullptr;
    // The unit that follows the number in the value text, shown in the editor and taken off again.
    CString m_editUnit;
    Styler* m_styler = nullptr;
    Styler m_defaultStyler;
};
} // namespace quarnet
