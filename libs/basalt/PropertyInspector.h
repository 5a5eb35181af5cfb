#pragma once
// A window that lists the properties of a composite property as name and value rows, one row per
// visible child. The owner hands it the composite (not owned) and asks it to show changed values
// again; a styler tunes its sizes.

#include "afx/CommonControls.h"
#include "win/Geometry.h"

namespace quarnet
{
class IPropComposite;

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

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void LayoutColumns();

    IPropComposite* m_composite = nullptr;
    Styler* m_styler = nullptr;
    Styler m_defaultStyler;
};
} // namespace quarnet
