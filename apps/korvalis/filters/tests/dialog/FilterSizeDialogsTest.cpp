// The averaging and median dialogs, driven through the radio buttons as the user clicks them, on
// their own and as the filters' Edit.
#include "korvalis/filters/FilterSizeDialogs.h"

#include "korvalis/filters/AnaFilterAverage.h"
#include "korvalis/filters/AnaFilterMedian.h"

#include "afx/Controls.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"
#include "basalt/WindowLayer.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"

#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

using namespace quarnet;

namespace
{
QWidget* Widget(CWnd& dialog, UINT id)
{
    CWnd* item = dialog.GetDlgItem(id);
    return item ? afx::detail::WidgetOf(item->m_hWnd) : nullptr;
}

// A click on a button; on a radio button, on its indicator at the left (the rest of its row is
// not the button's).
void Click(CWnd& dialog, UINT id, bool indicator = false)
{
    QWidget* widget = Widget(dialog, id);
    ASSERT_NE(widget, nullptr) << id;
    const QPoint at = indicator ? QPoint(6, widget->height() / 2) : widget->rect().center();
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
    afx::PumpPending();
}

// The check state of each radio button, in order.
std::vector<int> Checks(CWnd& dialog, std::vector<UINT> ids)
{
    std::vector<int> checks;
    for (UINT id : ids)
        checks.push_back(static_cast<int>(dialog.GetDlgItem(id)->SendMessage(BM_GETCHECK, 0, 0)));
    return checks;
}

void SaveGallery(CWnd& window, const char* name)
{
    EXPECT_TRUE(test::SaveGalleryWindow(window, name)) << name;
}

// Runs the dialog; act works on the open dialog, which then ends with a click on `button`.
template <class Dialog> INT_PTR RunDialog(Dialog& dialog, UINT button, std::function<void(CWnd&)> act)
{
    InstallBasaltIntoWindowLayer(); // the translator reaches the dialog's texts
    test::ModalScript script;
    script.Dialog(button,
                  [act, button](CWnd& open)
                  {
                      act(open);
                      Click(open, button);
                  });
    return dialog.DoModal();
}
} // namespace

TEST(FilterSizeDialogs, AveragingDialogShowsTheRateAndReturnsTheChosenButton)
{
    CWinApp app("filters");
    using D = CDialogFilterAverage;
    const std::vector<UINT> radios{D::kRadio3x3, D::kRadio5x5};
    {
        D dialog;
        dialog.m_choice = 1;
        EXPECT_EQ(IDOK, RunDialog(dialog, IDOK,
                                  [&](CWnd& open)
                                  {
                                      CString caption;
                                      open.GetWindowText(caption);
                                      EXPECT_EQ(CString("Average Filter"), caption);
                                      EXPECT_EQ((std::vector<int>{BST_UNCHECKED, BST_CHECKED}), Checks(open, radios));
                                      SaveGallery(open, "korvalis-average-filter-dialog.png");
                                      Click(open, D::kRadio3x3, true);
                                      EXPECT_EQ((std::vector<int>{BST_CHECKED, BST_UNCHECKED}), Checks(open, radios));
                                  }));
        EXPECT_EQ(0, dialog.m_choice);
    }
    {
        // No button preset: none is checked, and OK leaves none.
        D dialog;
        dialog.m_choice = -1;
        EXPECT_EQ(IDOK, RunDialog(dialog, IDOK,
                                  [&](CWnd& open) {
                                      EXPECT_EQ((std::vector<int>{BST_UNCHECKED, BST_UNCHECKED}), Checks(open, radios));
                                  }));
        EXPECT_EQ(-1, dialog.m_choice);
    }
    {
        D dialog;
        dialog.m_choice = 0;
        EXPECT_EQ(IDCANCEL, RunDialog(dialog, IDCANCEL, [&](CWnd& open) { Click(open, D::kRadio5x5, true); }));
        EXPECT_EQ(0, dialog.m_choice) << "Cancel keeps the preset";
    }
}

TEST(FilterSizeDialogs, MedianDialogShowsTheSizeAndReturnsTheChosenButton)
{
    CWinApp app("filters");
    using D = CDialogMedianFilter;
    const std::vector<UINT> radios{D::kRadio3x3, D::kRadio5x5, D::kRadio7x7};
    D dialog;
    dialog.m_choice = 2;
    EXPECT_EQ(
        IDOK,
        RunDialog(dialog, IDOK,
                  [&](CWnd& open)
                  {
                      CString caption;
                      open.GetWindowText(caption);
                      EXPECT_EQ(CString("Median Filter"), caption);
                      EXPECT_EQ((std::vector<int>{BST_UNCHECKED, BST_UNCHECKED, BST_CHECKED}), Checks(open, radios));
                      SaveGallery(open, "korvalis-median-filter-dialog.png");
                      Click(open, D::kRadio5x5, true);
                  }));
    EXPECT_EQ(1, dialog.m_choice);
}

namespace
{
struct CountingSink : AnaFilterEventSink
{
    int changes = 0;
    void OnFilterChanged(AnaFilter*) override { ++changes; }
};

// Edit of the filter with the script's dialog: the click on radio (0: none), then button.
bool EditWith(AnaFilter& filter, UINT radio, UINT button, std::vector<int> expectedPreset, std::vector<UINT> radios,
              CountingSink& sink)
{
    InstallBasaltIntoWindowLayer();
    test::ModalScript script;
    script.Dialog(button,
                  [=](CWnd& open)
                  {
                      EXPECT_EQ(expectedPreset, Checks(open, radios));
                      if (radio)
                          Click(open, radio, true);
                      Click(open, button);
                  });
    filter.AddSink(sink);
    const bool confirmed = filter.Edit(nullptr, nullptr, nullptr, nullptr);
    filter.RemoveSink(sink);
    return confirmed;
}
} // namespace

TEST(FilterSizeDialogs, EditSetsTheChosenRateOrSize)
{
    CWinApp app("filters");
    const std::vector<UINT> two{CDialogFilterAverage::kRadio3x3, CDialogFilterAverage::kRadio5x5};
    const std::vector<UINT> three{CDialogMedianFilter::kRadio3x3, CDialogMedianFilter::kRadio5x5,
                                  CDialogMedianFilter::kRadio7x7};
    {
        AnaFilterAverage filter(3);
        CountingSink sink;
        EXPECT_TRUE(EditWith(filter, CDialogFilterAverage::kRadio5x5, IDOK, {BST_CHECKED, BST_UNCHECKED}, two, sink));
        EXPECT_EQ(5, filter.GetRate());
        EXPECT_EQ(1, sink.changes);
        EXPECT_FALSE(
            EditWith(filter, CDialogFilterAverage::kRadio3x3, IDCANCEL, {BST_UNCHECKED, BST_CHECKED}, two, sink));
        EXPECT_EQ(5, filter.GetRate());
        EXPECT_EQ(1, sink.changes);
    }
    {
        // 1x1 presets nothing; OK without a choice keeps the rate.
        AnaFilterAverage filter(1);
        CountingSink sink;
        EXPECT_TRUE(EditWith(filter, 0, IDOK, {BST_UNCHECKED, BST_UNCHECKED}, two, sink));
        EXPECT_EQ(1, filter.GetRate());
    }
    {
        AnaFilterMedian filter(7);
        CountingSink sink;
        EXPECT_TRUE(EditWith(filter, CDialogMedianFilter::kRadio3x3, IDOK, {BST_UNCHECKED, BST_UNCHECKED, BST_CHECKED},
                             three, sink));
        EXPECT_EQ(3, filter.GetSize());
        EXPECT_EQ(1, sink.changes);
        EXPECT_FALSE(EditWith(filter, CDialogMedianFilter::kRadio5x5, IDCANCEL,
                              {BST_CHECKED, BST_UNCHECKED, BST_UNCHECKED}, three, sink));
        EXPECT_EQ(3, filter.GetSize());
    }
}
