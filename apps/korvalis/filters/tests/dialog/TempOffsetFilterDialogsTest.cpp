// The temperature-offset classes run their dialog: creating a filter, the main offset's creation,
// editing (reference scripts only in the main offset), answered through the modal hook with Qt's
// own clicks and keys.

#include "afx/WndCore.h"
#include "afx/WndImpl.h"
#include "basalt/WindowLayer.h"
#include "korvalis/filters/AnaFilterTempOffset.h"
#include "korvalis/filters/FilterTempOffsetDialog.h"
#include "testsupport/ModalScript.h"

#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

using namespace quarnet;
using D = FilterTempOffsetDialog;

namespace
{
// parent is never created as a window here, so the dialogs get a CWnd without a handle.
struct OffsetClasses : ::testing::Test
{
    void SetUp() override { InstallBasaltIntoWindowLayer(); }
    CWnd parent;
};

QWidget* Widget(CWnd& dialog, UINT id)
{
    CWnd* item = dialog.GetDlgItem(static_cast<int>(id));
    return item ? afx::detail::WidgetOf(item->m_hWnd) : nullptr;
}

// Sends a real mouse click through Qt, so the dialog reacts as it does for a user, including the
// switch between constant and script.
void Click(CWnd& dialog, UINT id)
{
    QWidget* widget = Widget(dialog, id);
    ASSERT_NE(widget, nullptr) << id;
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(5, widget->height() / 2));
    afx::PumpPending();
}

// Replaces the whole text of an edit by one line. The old content is selected and deleted first,
// so it does not matter what the dialog put there.
void Type(CWnd& dialog, UINT id, const char* text)
{
    QWidget* widget = Widget(dialog, id);
    ASSERT_NE(widget, nullptr) << id;
    widget->setFocus();
    QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(widget, Qt::Key_Delete);
    QTest::keyClicks(widget, QString::fromUtf8(text));
    afx::PumpPending();
}

// Chooses the script and types it.
std::function<void(CWnd&)> EnterScript(const char* script)
{
    // Captures the pointer and not the text, and the function runs only later, inside DoModal. The
    // characters must live until then, as the string literals passed here do.
    return [script](CWnd& d)
    {
        // The script edit is hidden while the constant is chosen, so the radio button has to come
        // before the typing.
        Click(d, D::kScriptRadio);
        Type(d, D::kScriptEdit, script);
    };
}

std::function<void(CWnd&)> EnterConstant(const char* value)
{
    // Clicks no radio button and so expects the constant to be chosen already, as it is when a new
    // filter is made.
    return [value](CWnd& d) { Type(d, D::kConstantEdit, value); };
}
} // namespace

TEST_F(OffsetClasses, CreatingAFilterAsksForItsParameters)
{
    const auto& info = AnaFilterTempOffset::ClassInfo::Instance();
    {
        test::ModalScript script;
        // Must outlive the call of Create, since both the filter class and the callback refer to
        // it.
        const CPoint at(40, 30);
        script.Dialog(IDOK,
                      [&](CWnd& d)
                      {
                          CRect rect;
                          d.GetWindowRect(&rect);
                          EXPECT_EQ(at, rect.TopLeft()) << "the dialog opens at the position given";
                          EnterConstant("2.5")(d);
                      });
        CRefcountPtr<AnaFilter> filter = info.Create(&parent, &at, nullptr);
        ASSERT_TRUE(filter);
        EXPECT_EQ(AnaFilterTempOffset::kTypeId, filter->GetTypeId());
        EXPECT_EQ(t_value(2.5, e_PixelTemperature, true),
                  dynamic_cast<AnaFilterTempOffset&>(*filter).GetParams().offset);
    }
    // Confirmed without an offset, or cancelled: no filter.
    for (INT_PTR answer : {IDOK, IDCANCEL})
    {
        test::ModalScript script;
        // Without a callback nothing is typed, so IDOK confirms the dialog with its starting
        // values.
        script.Dialog(answer);
        EXPECT_FALSE(info.Create(&parent, nullptr, nullptr)) << answer;
    }
    // The Add menu's command creates through the same dialog.
    test::ModalScript script;
    script.Dialog(IDCANCEL);
    EXPECT_FALSE(info.CreateByCommand(&parent, nullptr, nullptr, 1004));
}

TEST_F(OffsetClasses, TheMainOffsetIsMadeThroughItsDialogAndTakesReferenceScripts)
{
    const auto& info = AnaFilterTempOffsetConst::ClassInfo::Instance();
    {
        test::ModalScript script;
        script.Dialog(IDOK, EnterScript("reference area 1 max 35"));
        // Goes through CreateWithDialog, where the reference script is accepted at once: a single
        // step is scripted and no message box is expected.
        CRefcountPtr<AnaFilter> filter = info.CreateWithDialog(&parent, nullptr, nullptr, nullptr);
        ASSERT_TRUE(filter);
        EXPECT_EQ(AnaFilterTempOffsetConst::kTypeId, filter->GetTypeId());
        auto& offset = dynamic_cast<AnaFilterTempOffset&>(*filter);
        // An ASSERT, because the next line calls through the calculator.
        ASSERT_TRUE(offset.GetCalculator());
        EXPECT_TRUE(offset.GetCalculator()->IsReference());
        EXPECT_EQ(CString("Add Temperature: reference"), offset.GetName());
    }
    for (INT_PTR answer : {IDOK, IDCANCEL})
    {
        test::ModalScript script;
        script.Dialog(answer);
        EXPECT_FALSE(info.CreateWithDialog(&parent, nullptr, nullptr, nullptr)) << answer;
    }
}

TEST_F(OffsetClasses, EditingRunsTheDialogOfTheFiltersOwnClass)
{
    // The main offset takes a reference script.
    AnaFilterTempOffsetConst main;
    {
        test::ModalScript script;
        script.Dialog(IDOK, EnterScript("reference area 1 max 35"));
        // The filter is built without parameters and gets its script from the edit alone.
        EXPECT_TRUE(main.Edit(nullptr, &parent, nullptr, nullptr));
        ASSERT_TRUE(main.GetCalculator());
        EXPECT_TRUE(main.GetCalculator()->IsReference());
    }
    // An ordinary filter refuses it; cancelled then, the filter keeps its parameters.
    FilterTempOffsetParams params;
    params.offset = t_value(1.0, e_PixelTemperature, true);
    AnaFilterTempOffset plain(params);
    {
        test::ModalScript script;
        // OK on the reference script brings the message box, after which the dialog is up again
        // and is cancelled. That makes three requests, with the message at index 1.
        script.Dialog(IDOK, EnterScript("reference area 1 max 35")).MessageBox(IDOK).Dialog(IDCANCEL);
        EXPECT_FALSE(plain.Edit(nullptr, &parent, nullptr, nullptr));
        ASSERT_EQ(3u, script.Requests().size());
        EXPECT_EQ(CString("Script 'reference' can only be used as the main offset, not as a filter."),
                  script.Requests()[1].text);
        // The script typed before the cancel leaves no trace: the offset is still 1.0 and
        // use_script still 0.
        EXPECT_EQ(params.offset, plain.GetParams().offset);
        EXPECT_EQ(0, plain.GetParams().use_script);
    }
    // A confirmed edit takes the dialog's parameters and compiles the script.
    test::ModalScript script;
    script.Dialog(IDOK, EnterScript("table area 1 max 20:1 30:2"));
    // The same filter that was just cancelled is edited again, now with a table script, which an
    // ordinary filter may use.
    EXPECT_TRUE(plain.Edit(nullptr, &parent, nullptr, nullptr));
    EXPECT_EQ(1, plain.GetParams().use_script);
    EXPECT_TRUE(plain.GetCalculator());
    EXPECT_EQ(params.offset, plain.GetParams().offset) << "the constant is kept beside the script";
}
