// The report templates dialog: the default template selected with its preview, the buttons
// following the selection and the open document, the preview renewed after an edit, the window's
// place kept between openings; its picture goes to the gallery.
#include "korvalis/reports/DialogReportTemplates.h"

#include "afx/WinApp.h"
#include "gdi/Picture.h"
#include "kalo/types/VisualImage.h"
#include "skandor_logic/ReportTemplate.h"
#include "skandor_logic/ReportTemplateContent.h"
#include "skandor_logic/ReportTemplateEditor.h"
#include "skandor_logic/ReportTemplateStorage.h"
#include "skandor_logic/WordReportServer.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"
#include "testsupport/SettableClock.h"
#include "testsupport/TempRoot.h"
#include "word/Model.h"
#include "word/Package.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace quarnet
{
namespace
{
namespace fs = std::filesystem;

// A template whose first page says its name and whose thumbnail is a width × height picture of
// one colour over a white page.
std::string TemplatesDialogPackage(const std::u16string& title, int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    word::Document document;
    document.main.InsertText(0, title + u"\r");
    // The document is written out and read back as a package, because the thumbnail is added to
    // the package and not to the document model.
    word::Package package = word::Package::FromBytes(word::WriteDocx(document, true));
    gdi::Picture picture;
    EXPECT_TRUE(picture.Allocate(width, height, gdi::PictureFormat::Bgr24));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // An eighth of the width on each side stays white. For a width of 120 that is 15
            // columns, so the colour fills x = 15 to 104.
            const bool page = x < width / 8 || x >= width - width / 8;
            // Rows are stepped by the stride, which may be larger than width * 3.
            uint8_t* p = &picture.pixels[size_t(y) * size_t(picture.stride) + size_t(x) * 3];
            // Bgr24 keeps blue first, so b goes to p[0] and r to p[2].
            p[0] = page ? 255 : b;
            p[1] = page ? 255 : g;
            p[2] = page ? 255 : r;
        }
    std::vector<uint8_t> png;
    EXPECT_TRUE(gdi::EncodePicture(picture, gdi::PictureType::Png, png));
    SetThumbnail(package, std::string(png.begin(), png.end()));
    return package.ToBytes();
}

// The temporary stream is closed at the end of the statement, so the file is complete before
// anything reads it. An existing file is replaced, which the tests use to restore or edit a
// template.
void TemplatesDialogWrite(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Two templates in a temporary folder, with the word processor replaced by a callback that only
// records the paths it is given. The folder is declared before the storage because the storage's
// initializer takes its path.
class TemplatesDialogFixture
{
public:
    TemplatesDialogFixture() : storage(CString(folder.Path().c_str()))
    {
        // The two thumbnails differ in width, 120 and 160, so a test can tell from the preview's
        // width alone which template is shown.
        TemplatesDialogWrite(folder.File("Standard.dotx"), TemplatesDialogPackage(u"Standard", 120, 160, 200, 40, 30));
        TemplatesDialogWrite(folder.File("Pairs.dotx"), TemplatesDialogPackage(u"Pairs", 160, 120, 30, 60, 200));
        // The callback captures this fixture while the server is a shared instance, so the
        // destructor has to take it back before the fixture is gone.
        CWordReportServer::Instance().SetDocumentOpener(
            [this](const CString& path)
            {
                opened.push_back(path.GetString());
                return true;
            });
    }
    ~TemplatesDialogFixture() { CWordReportServer::Instance().SetDocumentOpener({}); }

    test::ScopedQuarnetRoot root;
    CWinApp app{"DialogReportTemplatesTest"};
    test::TempDir folder;
    CReportTemplateStorage storage;
    std::vector<std::string> opened;
};

// The dialog with the open document as the test says.
class TestedTemplatesDialog : public CDialogReportTemplates
{
public:
    TestedTemplatesDialog(CReportTemplateStorage& storage, bool document)
        : CDialogReportTemplates(nullptr, &storage), m_document(document)
    {
    }

protected:
    // Replaces the dialog's own check, so a test decides whether a document counts as open without
    // creating one.
    bool HasThermoDocument() const override { return m_document; }

private:
    bool m_document;
};

// A control the dialog does not have counts as disabled.
bool TemplatesDialogEnabled(CWnd& dialog, UINT id)
{
    CWnd* item = dialog.GetDlgItem(id);
    return item && item->IsWindowEnabled();
}

// With nothing selected the result is "(none)", so tests can compare an empty selection like any
// other name.
CString SelectedName(CDialogReportTemplates& dialog)
{
    CRefcountPtr<CReportTemplate> selected;
    return dialog.GetTemplateList().GetSelectedTempate(selected) ? selected->GetName() : CString("(none)");
}

// No image, or an image of another class, gives 0, since dynamic_cast yields null in both cases.
int PreviewWidth(CDialogReportTemplates& dialog)
{
    auto* image = dynamic_cast<CVisualImage*>(dialog.GetPreviewWindow().GetImage());
    return image ? image->GetWidth() : 0;
}

// Sends the notification a button sends to its parent and returns once it is handled. The button's
// enabled state is not consulted, and the control must exist because its handle is read.
void Click(CWnd& dialog, UINT id)
{
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(dialog.GetDlgItem(id)->m_hWnd));
}

// These buttons depend on the selection alone. IDOK is checked apart from them because it also
// needs an open document.
constexpr UINT kTemplateButtons[] = {CDialogReportTemplates::kCopy, CDialogReportTemplates::kRename,
                                     CDialogReportTemplates::kEdit, CDialogReportTemplates::kDelete};
} // namespace

TEST(DialogReportTemplates, TheDefaultIsSelectedDeletingDisablesTheButtonsAndStartNeedsADocument)
{
    TemplatesDialogFixture f;
    {
        TestedTemplatesDialog dialog(f.storage, false);
        test::ModalScript script;
        // Two answers are queued: the callback runs in the open dialog, which then ends with
        // Cancel, and the IDYES after it answers the question that Delete raises during the
        // callback.
        script.Dialog(IDCANCEL,
                      [&](CWnd&)
                      {
                          EXPECT_EQ(2, dialog.GetTemplateList().GetCount());
                          EXPECT_EQ(CString("Standard"), SelectedName(dialog)) << "the default template";
                          EXPECT_EQ(120, PreviewWidth(dialog));
                          for (UINT id : kTemplateButtons)
                              EXPECT_TRUE(TemplatesDialogEnabled(dialog, id)) << id;
                          EXPECT_FALSE(TemplatesDialogEnabled(dialog, IDOK)) << "no document open";
                          EXPECT_TRUE(test::SaveGalleryWindow(dialog, "report-templates-dialog-183.png"));
                          // The command is sent straight to the dialog, past the disabled button,
                          // so its handler must refuse Start by itself.
                          dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                          EXPECT_TRUE(dialog.GetSafeHwnd()) << "Start without a document does nothing";

                          // Deleting selects no neighbour: one template remains in the list, yet
                          // the selection, the preview and the buttons' enabled state are all
                          // gone.
                          Click(dialog, CDialogReportTemplates::kDelete);
                          EXPECT_EQ(CString("(none)"), SelectedName(dialog));
                          EXPECT_EQ(1, dialog.GetTemplateList().GetCount());
                          for (UINT id : kTemplateButtons)
                              EXPECT_FALSE(TemplatesDialogEnabled(dialog, id)) << id;
                          EXPECT_FALSE(TemplatesDialogEnabled(dialog, IDOK));
                          EXPECT_FALSE(dialog.GetPreviewWindow().GetImage());
                      })
            .MessageBox(IDYES);
        EXPECT_EQ(IDCANCEL, dialog.DoModal());
        EXPECT_FALSE(dialog.GetSelectedTemplate());
        EXPECT_FALSE(fs::exists(f.folder.File("Standard.dotx")));
    }

    // With a document, the caller's template is selected and Start ends with it, the window
    // resized; the next opening comes back at that place and size.
    TemplatesDialogWrite(f.folder.File("Standard.dotx"), TemplatesDialogPackage(u"Standard", 120, 160, 200, 40, 30));
    // Filled in by the first dialog's callback and compared in the second's, so it has to outlive
    // both blocks.
    CRect placed;
    {
        TestedTemplatesDialog dialog(f.storage, true);
        // The caller's choice must win over the default, which would otherwise select Standard.
        dialog.SetSelectedTemplate(CReportTemplate::CreateObject(f.folder.File("Pairs.dotx").c_str()));
        test::ModalScript script;
        script.Dialog(IDOK,
                      [&](CWnd&)
                      {
                          EXPECT_EQ(CString("Pairs"), SelectedName(dialog));
                          EXPECT_EQ(160, PreviewWidth(dialog));
                          EXPECT_TRUE(TemplatesDialogEnabled(dialog, IDOK));
                          dialog.MoveWindow(40, 30, 700, 480);
                          // The rectangle is read back instead of being built from the numbers
                          // passed to MoveWindow, so both openings are compared by the same
                          // measure.
                          dialog.GetWindowRect(&placed);
                      });
        ASSERT_EQ(IDOK, dialog.DoModal());
        ASSERT_TRUE(dialog.GetSelectedTemplate());
        EXPECT_EQ(CString("Pairs"), dialog.GetSelectedTemplate()->GetName());
    }
    {
        // A new dialog object, so the place cannot come from a member of the previous one.
        TestedTemplatesDialog dialog(f.storage, true);
        test::ModalScript script;
        script.Dialog(IDCANCEL,
                      [&](CWnd&)
                      {
                          CRect now;
                          dialog.GetWindowRect(&now);
                          EXPECT_TRUE(placed == now) << now.left << "," << now.top << " " << now.Width() << "x"
                                                     << now.Height() << " against " << placed.left << ","
                                                     << placed.top << " " << placed.Width() << "x" << placed.Height();
                          CRect list;
                          dialog.GetTemplateList().GetWindowRect(&list);
                          // The window came back 480 high; a list of more than 300 shows that the
                          // controls were laid out for the restored size too.
                          EXPECT_GT(list.Height(), 300) << "the list follows the dialog's height";
                      });
        EXPECT_EQ(IDCANCEL, dialog.DoModal());
    }
}

// Follows one edit from the Edit button to the renewed preview. The editor's check replaces the
// template and ends the dialog's listening, then a delay runs on the settable clock before the
// preview is read again.
TEST(DialogReportTemplates, AnEditedTemplatesPreviewRenewsAHundredMillisecondsAfterTheEditorReportsBack)
{
    TemplatesDialogFixture f;
    test::SettableClock clock;
    TestedTemplatesDialog dialog(f.storage, true);
    test::ModalScript script;
    script.Dialog(IDCANCEL,
                  [&](CWnd&)
                  {
                      // A failed ASSERT inside this callback leaves only the callback; the dialog
                      // is still answered with Cancel and the test goes on after DoModal.
                      ASSERT_EQ(120, PreviewWidth(dialog));
                      Click(dialog, CDialogReportTemplates::kEdit);
                      ASSERT_EQ(1u, f.opened.size()) << "a copy opens in the word processor";
                      ASSERT_TRUE(dialog.GetAdvisedEditor());

                      // The user saves the copy with a new first page.
                      const fs::path copy(f.opened[0]);
                      // The new thumbnail is 90 wide against the old 120, so the width shows which
                      // version the preview has read.
                      TemplatesDialogWrite(copy.string(), TemplatesDialogPackage(u"Edited", 90, 160, 20, 180, 40));
                      // The write time is moved five seconds ahead, so the save differs from the
                      // time the copy was made even where both fall within one tick of the file
                      // system's clock.
                      fs::last_write_time(copy, fs::file_time_type::clock::now() + std::chrono::seconds(5));
                      // Runs the editors' check at once instead of waiting for it to come round.
                      CReportTemplateEditor::CheckAll();
                      EXPECT_FALSE(dialog.GetAdvisedEditor()) << "it stops listening";
                      // The delay is passed in two steps. One millisecond short of it the old
                      // preview must still show, and the last millisecond brings the new one.
                      clock.Advance(CDialogReportTemplates::kPreviewDelayMs - 1);
                      afx::PumpPending();
                      EXPECT_EQ(120, PreviewWidth(dialog));
                      clock.Advance(1);
                      afx::PumpPending();
                      EXPECT_EQ(90, PreviewWidth(dialog)) << "renewed from the replaced template";
                  });
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    // An editor may still be running after the dialog has closed. It is stopped here, while the
    // fixture's folder and opener still exist; the loop ends once no editor is left.
    while (CReportTemplateEditor::GetRunningCount() > 0)
        CReportTemplateEditor::StopEditorsOf(CString(f.folder.File("Standard.dotx").c_str()));
}
} // namespace quarnet
