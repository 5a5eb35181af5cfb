// The status list control: its height follows the rows of its data source, it stops listening to a
// source it no longer shows, and the fade styler washes out the colours of the styler below it.
#include "basalt/AlarmListControl.h"

#include <gtest/gtest.h>

#include <vector>

namespace quarnet
{

namespace
{
class FixedAlarmSource : public AlarmListControlDataSource
{
public:
    int GetCount() const override { return static_cast<int>(names.size()); }
    void GetItem(int index, CString& name, CString& value, int& state) const override
    {
        if (index < 0 || index >= GetCount())
            return;
        name = names[index];
        value = "On";
        state = e_AlarmListItemAlarm;
    }
    void Change() { NotifyListChanged(); }
    void ChangeRow(int index) { NotifyItemChanged(index); }
    std::vector<CString> names;
};
} // namespace

TEST(AlarmListControl, HeightFollowsTheRowsAndAReleasedSourceIsNoLongerFollowed)
{
    CWnd host;
    host.CreateEx(0, "AlarmListHost", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 200), nullptr, 0);
    FixedAlarmSource source;
    {
        AlarmListControl list;
        ASSERT_TRUE(list.Create(&host, 1, WS_VISIBLE, CRect(0, 0, 100, 100)));
        const int empty = list.GetDrawingHeight();
        list.SetDataSource(&source);
        source.names = {"DO1", "DO2", "DO3"};
        source.Change();
        source.ChangeRow(1);
        EXPECT_EQ(empty + 3 * list.GetRowHeight(), list.GetDrawingHeight());
        EXPECT_EQ(list.GetRowRect(1).top, list.GetRowRect(0).bottom);
        list.UpdateWindow();
        list.DestroyWindow();
    }
    // The list is gone: the source's events reach nobody.
    source.Change();
    source.ChangeRow(0);
    host.DestroyWindow();
}

TEST(AlarmListControl, FadeStylerWashesOutTheColoursBelowIt)
{
    CRefcountPtr<AlarmListControlDefaultStyler> live(new AlarmListControlDefaultStyler);
    CRefcountPtr<AlarmListControlFadeStyler> faded(new AlarmListControlFadeStyler(live));
    for (int state = e_AlarmListItemUndefined; state <= e_AlarmListItemAlarm; ++state)
    {
        const AlarmListItemStyle strong = live->GetItemStateStyle(state);
        const AlarmListItemStyle washed = faded->GetItemStateStyle(state);
        EXPECT_EQ(AlarmListControlFadeStyler::Fade(strong.background), washed.background) << state;
        EXPECT_EQ(AlarmListControlFadeStyler::Fade(strong.text), washed.text) << state;
    }
    EXPECT_EQ(RGB(96, 96, 96), AlarmListControlFadeStyler::Fade(RGB(0, 0, 0)));
    EXPECT_EQ(RGB(223, 96, 159), AlarmListControlFadeStyler::Fade(RGB(255, 0, 127)));
    // The six states have six different looks in live operation.
    for (int a = e_AlarmListItemUndefined; a <= e_AlarmListItemAlarm; ++a)
        for (int b = a + 1; b <= e_AlarmListItemAlarm; ++b)
        {
            const AlarmListItemStyle x = live->GetItemStateStyle(a), y = live->GetItemStateStyle(b);
            EXPECT_FALSE(x.text == y.text && x.background == y.background) << a << " " << b;
        }
}
} // namespace quarnet
