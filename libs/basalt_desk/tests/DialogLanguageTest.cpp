// The language dialog over a languages folder of the test's own: languages under their own
// names, switching to a second language and back through Qt, with the restart question answered
// through the modal hook.
#include "basalt_desk/DialogLanguage.h"

#include "afx/WinApp.h"
#include "afx/WndImpl.h"
#include "basalt/LanguageManagerSettings.h"
#include "basalt/TranslatorCSV.h"
#include "basalt/WindowLayer.h"
#include "basalt_desk/ModuleReloader.h"
#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"

#include <QtTest/QTest>
#include <QtWidgets/QListWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace quarnet;
using L = CDialogLanguage;

namespace
{
// Replaces a file that is already there, which the last test uses to change a translation. Binary
// mode keeps the \r\n of the CSV text as written, and the temporary stream is closed at the end of
// its statement, so the text is on disk when the function returns.
void WriteFile(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Null when the dialog has no such control or its widget is not a list; callers check this before
// using the items.
QListWidget* ListOf(CWnd& dialog)
{
    CWnd* item = dialog.GetDlgItem(L::IDC_LANGUAGES);
    return item ? qobject_cast<QListWidget*>(afx::detail::WidgetOf(item->m_hWnd)) : nullptr;
}

// Selects by a real mouse click on the row, so the dialog sees what a user would cause. The text
// must match exactly one row. A failed ASSERT leaves only this helper, and the calling test goes
// on.
void Choose(CWnd& dialog, const char* shown)
{
    QListWidget* list = ListOf(dialog);
    ASSERT_NE(list, nullptr);
    const QList<QListWidgetItem*> items = list->findItems(QString::fromUtf8(shown), Qt::MatchExactly);
    ASSERT_EQ(1, items.size()) << shown;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(items[0]).center());
    afx::PumpPending();
}

// The control must exist: its handle is read without a check. Pending messages are delivered
// before returning, so the effect of the click is there for the caller.
void Click(CWnd& dialog, int id)
{
    QWidget* widget = afx::detail::WidgetOf(dialog.GetDlgItem(id)->m_hWnd);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    afx::PumpPending();
}

// A window that counts the language-changed messages it receives.
class Listener : public CWnd
{
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The message is counted and still passed on, so the window otherwise behaves as a plain
        // CWnd.
        if (message == LanguageChangedMessage())
            ++heard;
        return CWnd::WindowProc(message, wParam, lParam);
    }
    int heard = 0;
};

// Members are built in the order declared, so root is in place before the application object and
// outlives it. The constructor's body runs after them and can already write into dir.
struct Fixture
{
    Fixture()
    {
        InstallBasaltIntoWindowLayer();
        WriteFile(dir.File("Deutsch/language.ini"), "[settings]\nlocale=1031\n");
        // A line pairs an id with its text. The tests look up M0002_File and get the text stored
        // under M0002, the part before the underscore.
        WriteFile(dir.File("Deutsch/strings.csv"), "D0001,Abbrechen\r\nM0002,Datei\r\n");
        // The folder is spelled without the cedilla that the list is expected to show, so the
        // shown name cannot simply be the folder's.
        WriteFile(dir.File("Francais/language.ini"), "[settings]\nlocale=1036\n");
        WriteFile(dir.File("Francais/strings.csv"), "M0002,Fichier\r\n");
    }
    test::ScopedQuarnetRoot root;
    CWinApp app{"basalt_desk"};
    test::TempDir dir;
};
} // namespace

TEST(DialogLanguage, LanguagesAreListedUnderTheirOwnNames)
{
    Fixture f;
    CLanguageManager manager(f.dir.Path().c_str());
    L dialog(nullptr, nullptr, manager);
    test::ModalScript script;
    script.Dialog(IDCANCEL,
                  [](CWnd& open)
                  {
                      QListWidget* list = ListOf(open);
                      ASSERT_NE(list, nullptr);
                      // Two folders plus the English entry, which has no folder here and comes
                      // first. The count is asserted because the rows are then read by index.
                      ASSERT_EQ(3, list->count());
                      EXPECT_EQ(QString("English"), list->item(0)->text());
                      EXPECT_EQ(QString("Deutsch"), list->item(1)->text());
                      EXPECT_EQ(QString::fromUtf8("Français"), list->item(2)->text());
                      EXPECT_EQ(0, list->currentRow()) << "the active language";
                      // Saving a picture does not create missing folders, so the directory is made
                      // first.
                      std::filesystem::create_directories(QUARNET_GALLERY_DIR);
                      EXPECT_TRUE(afx::detail::WidgetOf(open.m_hWnd)
                                      ->grab()
                                      .save(QString(QUARNET_GALLERY_DIR) + "/basalt_desk-language-dialog.png", "PNG"));
                  });
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    EXPECT_FALSE(dialog.IsChanged());
}

TEST(DialogLanguage, SwitchesToASecondLanguageAndBack)
{
    Fixture f;
    CLanguageManager manager(f.dir.Path().c_str());
    CTranslatorCSV translator(manager);
    // A restart the test agrees to starts nothing.
    struct NoRestart
    {
        // Undoing this in a destructor puts the default launcher back even when an ASSERT leaves
        // the test early.
        NoRestart()
        {
            CModuleReloader::SetRestartLauncher([] {});
        }
        ~NoRestart() { CModuleReloader::SetRestartLauncher(nullptr); }
    } noRestart;
    CModuleReloader reloader;
    Listener* frame = new Listener;
    ASSERT_TRUE(frame->CreateEx(0, "Static", "frame", WS_POPUP, CRect(0, 0, 50, 50), nullptr, 0));
    Listener child;
    // A child of the frame, so the counts below show whether the message reaches nested windows
    // and not just the frame.
    ASSERT_TRUE(child.CreateEx(0, "Static", "child", WS_CHILD, CRect(0, 0, 10, 10), frame, 1));

    // To German, without a restart: the texts change now and the open windows are told.
    {
        // Each half has its own dialog and script, so requests and answers of the first switch do
        // not mix with those of the second.
        L dialog(&reloader, frame, manager);
        test::ModalScript script;
        script.Dialog(IDOK,
                      [](CWnd& open)
                      {
                          Choose(open, "Deutsch");
                          Click(open, IDOK);
                      });
        // Answers the restart question that follows OK. Request 0 is the dialog and request 1 this
        // box, whose text must name the chosen language.
        script.MessageBox(IDNO);
        EXPECT_EQ(IDOK, dialog.DoModal());
        EXPECT_TRUE(dialog.IsChanged());
        ASSERT_EQ(2u, script.Requests().size());
        EXPECT_NE(-1, script.Requests()[1].text.Find("Deutsch")) << script.Requests()[1].text.GetString();
    }
    EXPECT_EQ(CString("Deutsch"), manager.GetActiveLanguage()->GetName());
    // The translator was made before the switch and still gives the German text, so it follows the
    // manager's active language rather than the one it started with.
    EXPECT_EQ(CString("Datei"), translator.Translate(CString("M0002_File")));
    EXPECT_EQ(CString("Deutsch"), CLanguageManagerSettings::instance().Load()) << "kept for the next start";
    // Exactly one message for each window: neither missed nor told twice.
    EXPECT_EQ(1, frame->heard);
    EXPECT_EQ(1, child.heard);
    EXPECT_FALSE(reloader.IsRestartPending());

    // And back to English, this time agreeing to the restart: the windows wait for it.
    {
        L dialog(&reloader, frame, manager);
        test::ModalScript script;
        script.Dialog(IDOK,
                      [](CWnd& open)
                      {
                          EXPECT_EQ(1, ListOf(open)->currentRow());
                          Choose(open, "English");
                          Click(open, IDOK);
                      });
        script.MessageBox(IDYES);
        EXPECT_EQ(IDOK, dialog.DoModal());
    }
    EXPECT_EQ(manager.GetDefaultLanguage(), manager.GetActiveLanguage());
    // English needs no CSV here: the result is the part of the key after the underscore, so
    // M0002_File gives File.
    EXPECT_EQ(CString("File"), translator.Translate(CString("M0002_File")));
    // The name kept in the settings differs from the one in the list: it starts with a dot.
    EXPECT_EQ(CString(".English"), CLanguageManagerSettings::instance().Load());
    EXPECT_TRUE(reloader.IsRestartPending());
    // Still 1 from the first switch, because an agreed restart replaces the message to the open
    // windows.
    EXPECT_EQ(1, frame->heard);
    // The child goes before its parent. The frame object was made with new and is deleted here by
    // hand, after its window is gone.
    child.DestroyWindow();
    frame->DestroyWindow();
    delete frame;
}

TEST(DialogLanguage, ReapplyingReadsTheTranslationFileAgain)
{
    Fixture f;
    CLanguageManager manager(f.dir.Path().c_str());
    CTranslatorCSV translator(manager);
    ASSERT_EQ(1, manager.SetActiveLanguage("Francais"));
    // Translating once before the file changes makes sure the old text was really read; otherwise
    // the later result could come from a first read.
    EXPECT_EQ(CString("Fichier"), translator.Translate(CString("M0002_File")));
    WriteFile(f.dir.File("Francais/strings.csv"), "M0002,Dossier\r\n");
    // The active language stays the same and no reloader or frame is given, so what is tested is
    // only the fresh read of the file.
    UpdateCurrentLanguageUI(nullptr, nullptr, manager);
    EXPECT_EQ(CString("Dossier"), translator.Translate(CString("M0002_File")));
}
