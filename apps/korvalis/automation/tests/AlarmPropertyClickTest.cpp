// The alarm's property dialog as a person uses it in the program: opened by the "Alarm / Signal"
// button of the automation setup's alarm page, its values are clicked with the mouse. Every click
// is a press and a release handed to the window it lands in, as the window system hands them over,
// so the toolkit picks the receiver, keeps modal windows and open lists in charge, and the list
// control turns the click into its own notification.

#include "AutomationFixture.h"

#include "afx/WndImpl.h"
#include "korvalis/automation/ActuatorSetupDialog.h"
#include "testsupport/EnvironmentScope.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

namespace
{
using namespace quarnet;

// A press and a release at a point of a widget, given to its window from the event loop: what the
// click opens (a list's own loop) runs after the step that asked for it has returned.
void ClickThroughWindowLater(QWidget* widget, QPoint at)
{
    QTimer::singleShot(0, widget,
                       [target = QPointer<QWidget>(widget), at]
                       {
                           QWindow* window = target ? target->window()->windowHandle() : nullptr;
                           if (!window)
                               return;
                           const QPoint inWindow = target->mapTo(target->window(), at);
                           QTest::mousePress(window, Qt::LeftButton, {}, inWindow);
                           QTest::mouseRelease(window, Qt::LeftButton, {}, inWindow);
                       });
}

QPoint AlarmValueCell(QTreeWidget* tree, int row)
{
    const QRect r = tree->visualItemRect(tree->topLevelItem(row));
    return QPoint(tree->header()->sectionViewportPosition(1) + 6, r.center().y());
}

class AlarmPropertyClicks : public test::AutomationFixture
{
protected:
    void SetUp() override
    {
        test::AutomationFixture::SetUp();
        OpenPlantProject("DAQ\\Driver=Simulated\nDAQ\\Outputs=DO1:digital;AO1:analog:0:10:V\n");
    }
    void TearDown() override
    {
        RealtimeFactory::Instance().FreeDAQDeviceCache();
        test::AutomationFixture::TearDown();
    }
};
} // namespace

TEST_F(AlarmPropertyClicks, AClickOnAValueOpensItsListOrEditorAndWhatIsChosenOrTypedIsApplied)
{
    afx::detail::EnsureApplication();                        // on the test's own platform
    test::EnvironmentScope person("QT_QPA_PLATFORM", "xcb"); // no script: the real modal loops and lists run

    enum Step
    {
        ClickAdd,
        ClickSignalType,
        WatchList,
        ChooseSignal,
        ClickName,
        TypeName,
        CancelProps,
        CloseSetup,
        Done
    } step = ClickAdd;
    bool listOpened = false, listStayed = false, editorOpened = false, watchdog = false;
    CString chosen, typed;
    int listPolls = 0, settlePolls = 0;
    QPointer<QTreeWidget> tree;
    QObject context;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(
        &poll, &QTimer::timeout, &context,
        [&]
        {
            ProcessControlSetupDialog* setup = ProcessControlSetupDialog::GetLatest();
            if (!setup || !setup->GetSafeHwnd() || !setup->IsWindowVisible())
                return;
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // The property dialog: the modal window in front that holds the inspector.
            QWidget* modal = QApplication::activeModalWidget();
            QWidget* setupWidget = afx::detail::WidgetOf(setup->GetSafeHwnd());
            if (!tree && modal && modal != setupWidget)
                tree = modal->findChild<QTreeWidget*>();
            switch (step)
            {
            case ClickAdd:
            {
                auto* page =
                    static_cast<ActuatorSetupDialog*>(setup->GetPage(ProcessControlSetupDialog::pageAlarmActuators));
                if (!page)
                    return;
                setup->SelectPage(page);
                if (QWidget* add = afx::detail::WidgetOf(page->GetDlgItem(ActuatorSetupDialog::kAdd)->GetSafeHwnd()))
                    ClickThroughWindowLater(add, add->rect().center());
                step = ClickSignalType;
                break;
            }
            case ClickSignalType:
                if (!tree || !tree->isVisible() || tree->topLevelItemCount() < 2)
                    return;
                ClickThroughWindowLater(tree->viewport(), AlarmValueCell(tree, 0));
                step = WatchList;
                break;
            case WatchList:
                // Open, and still open a few ticks later: the release of the click did not close it.
                if (!menu || !menu->isVisible())
                {
                    if (listOpened)
                        step = ClickName; // closed without a choice
                    return;
                }
                listOpened = true;
                if (++listPolls >= 5)
                {
                    listStayed = true;
                    step = ChooseSignal;
                }
                break;
            case ChooseSignal:
                if (!menu)
                    return;
                for (QAction* action : menu->actions())
                    if (action->text() == "Signal")
                        ClickThroughWindowLater(menu, menu->actionGeometry(action).center());
                step = ClickName;
                break;
            case ClickName:
                if (menu || !tree)
                    return;
                // The list is gone, but its choice is applied only once the list's own loop has
                // returned; the click's release runs pending events, this tick among them, before
                // that. A few more ticks let the choice land.
                chosen = tree->topLevelItem(0)->text(1).toUtf8().constData();
                if (chosen != CString("Signal") && ++settlePolls < 10)
                    return;
                ClickThroughWindowLater(tree->viewport(), AlarmValueCell(tree, 1));
                step = TypeName;
                break;
            case TypeName:
            {
                auto* editor = tree ? tree->viewport()->findChild<QLineEdit*>() : nullptr;
                if (!editor || !editor->isVisible())
                    return;
                editorOpened = true;
                editor->selectAll();
                QTest::keyClicks(editor, "Bell");
                QTest::keyClick(editor, Qt::Key_Return);
                step = CancelProps;
                break;
            }
            case CancelProps:
                if (!tree || tree->viewport()->findChild<QLineEdit*>())
                    return;
                typed = tree->topLevelItem(1)->text(1).toUtf8().constData();
                if (modal && modal != setupWidget)
                    ::PostMessage(afx::detail::HandleOfWidget(modal), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                step = CloseSetup;
                break;
            case CloseSetup:
                if (modal != setupWidget)
                    return;
                setup->PostMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                step = Done;
                break;
            case Done:
                break;
            }
        });
    poll.start();
    QTimer::singleShot(20000, &context,
                       [&]
                       {
                           watchdog = true;
                           if (QWidget* popup = QApplication::activePopupWidget())
                               popup->close();
                           if (QWidget* modal = QApplication::activeModalWidget())
                               ::PostMessage(afx::detail::HandleOfWidget(modal), WM_COMMAND,
                                             MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                           if (ProcessControlSetupDialog* setup = ProcessControlSetupDialog::GetLatest())
                               setup->PostMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                       });
    ProcessControlSetupDialog dialog;
    dialog.DoModal();
    poll.stop();
    EXPECT_FALSE(watchdog) << "the dialogs waited at step " << step;
    EXPECT_TRUE(listOpened) << "a click on the signal type's value opens its list";
    EXPECT_TRUE(listStayed) << "the list stays open until a choice";
    EXPECT_EQ(CString("Signal"), chosen) << "the choice made in the list is applied";
    EXPECT_TRUE(editorOpened) << "a click on the name's value opens its editor";
    EXPECT_EQ(CString("\"Bell\""), typed) << "what is typed is applied";
}
