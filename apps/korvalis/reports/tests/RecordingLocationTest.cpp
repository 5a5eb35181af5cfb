// Recording locations: the project's tag, the default location, suggested and corrected names,
// the next free index of a folder, names of one recording, validation; and the dialogs that
// choose a location (save sequence 189, trend recording 420, the full editor 403).
#include "korvalis/acquisition/RecordingLocation.h"
#include "afx/Controls.h"
#include "afx/WinApp.h"
#include "basalt/OleDate.h"
#include "korvalis/acquisition/AdvRecordingLocationDialog.h"
#include "korvalis/acquisition/RecordingLocationDialog.h"
#include "korvalis/automation/ProjectManager.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace quarnet
{
namespace
{
namespace fs = std::filesystem;

// A program with the project "Line 4" open, under a temporary root.
struct ProjectLocations
{
    ProjectLocations()
    {
        // The manager is a single shared instance, so one left over from an earlier test is
        // dropped before this test's project is created.
        ProjectManager::ReleaseInstance();
        ProjectManager::Instance().CreateProject("Line 4", "");
    }
    ~ProjectLocations() { ProjectManager::ReleaseInstance(); }
    CString Out() const { return CString(target.Path()); }
    // The temporary stream closes at the end of the statement, so the file is on disk when the
    // call returns.
    void Touch(const std::string& name) const { std::ofstream(target.File(name)) << "x"; }

    // Members are built before the constructor body and destroyed after the destructor body, so
    // the temporary root is in place when the project is created and still there when the manager
    // is released.
    test::ScopedQuarnetRoot root;
    CWinApp app{"RecordingLocationTest"};
    test::TempDir target;
};

// An OLE date on a fixed day, 16 July 2023, so that between two calls only the time of day can
// change a name. A failed conversion marks the test as failed but does not stop it.
double At(int hour, int minute, int second)
{
    double date = 0.0;
    EXPECT_TRUE(MakeOleDate(&date, 2023, 7, 16, hour, minute, second, 0));
    return date;
}

// Records the requested pages instead of switching to them, which lets a test check both which
// page was asked for and how often.
struct PageSelector : SetupPageSelector
{
    void SelectPage(CWnd* page) override { selected.push_back(page); }
    std::vector<CWnd*> selected;
};
} // namespace

TEST(RecordingLocation, TheProjectTagFollowsTheProjectAndItsName)
{
    ProjectLocations f;
    ASSERT_EQ("Line 4", ProjectManager::Instance().GetProjectName());
    CRefcountPtr<RecordingLocation> location = RecordingLocation::InitDefault("<project>");
    EXPECT_EQ("<project>_<counter>", location->GetPattern());
    EXPECT_TRUE(location->HasFlag(RecordingLocation::kFramesInOneFile));
    // Find gives -1 when the text is absent. Only this part of the path is checked, not the whole
    // default folder.
    EXPECT_NE(-1, location->GetDirectory().Find("/Documents/")) << location->GetDirectory().GetString();
    EXPECT_EQ("Line 4_1", location->GetSampleFileName()) << "the counter apart from the name";
    SimplifiedNameBuilderTags tags;
    location->GetSimplifiedTags(tags);
    EXPECT_EQ("Line 4", tags.nameText);
    EXPECT_EQ(e_UniqueCounter, tags.mode);
    // Zero digits means a counter without padding, as "<counter>" gives it; "<counter:3>" would
    // give 3 here.
    EXPECT_EQ(0, tags.digits);
    // Built again from what a dialog shows, it stores the tag, not the name of today's project.
    RecordingLocation rebuilt(location->GetDirectory(), tags, location->GetFlags());
    EXPECT_EQ("<project>_<counter>", rebuilt.GetPattern());
    EXPECT_TRUE(rebuilt.IsEqual(*location));

    // The suggested file: the plain part of the pattern, else the project's name or "record".
    struct Suggestion
    {
        // Without its tag "run:<counter>" is "run:", and the colon, which a file name cannot hold,
        // becomes "_". "_run_<counter>" keeps both underscores because there are letters between
        // them.
        const char* pattern;
        // The expected file name without its folder. "record" is expected where the pattern has
        // neither plain text of its own nor the project tag.
        const char* name;
    };
    // What stands between tags is no name: the default location's "<project>_<counter>" proposes
    // the project's name, not "_".
    for (const Suggestion& s : {Suggestion{"<project><counter>", "Line 4"}, Suggestion{"<project>_<counter>", "Line 4"},
                                Suggestion{"<project>_<date>-<time>", "Line 4"},
                                Suggestion{"<date> <counter>.", "record"}, Suggestion{"<date><counter>", "record"},
                                Suggestion{"run:<counter>", "run_"}, Suggestion{"_run_<counter>", "_run_"}})
        EXPECT_EQ(f.Out() + "/" + s.name, RecordingLocation(f.Out(), s.pattern, 1).GetSuggestedFilePath()) << s.pattern;
    EXPECT_EQ("", RecordingLocation(f.Out(), "<project><tag>", 1).GetPatternWithoutTags());
    EXPECT_TRUE(RecordingLocation(f.Out(), "a_<hour>", 1).HasTimeTag());
    EXPECT_FALSE(RecordingLocation(f.Out(), "a_<counter>", 1).HasTimeTag());
    EXPECT_TRUE(RecordingLocation(f.Out(), "a_<tag>", 1).HasFrameTagTag());

    // The next free index counts the project's files (its name screened in the expression).
    for (const char* name : {"Line 4_3.irs", "LINE 4_7", "Line 4_6_2.irs", "Line 44_9.irs", "Line 4_x.irs"})
        f.Touch(name);
    CRefcountPtr<RunningRecordingLocation> running(new RunningRecordingLocation(
        CRefcountPtr<RecordingLocation>(new RecordingLocation(f.Out(), "<project>_<counter>", 1))));
    running->FindNextIndex(false);
    EXPECT_EQ(8, running->GetNextIndex());
    // The pattern has no time tag, so the date passed in leaves no trace in the name; no extension
    // is added either.
    EXPECT_EQ(f.Out() + "/Line 4_8", running->MakeFilePath(At(6, 0, 0), ""));
}

TEST(RecordingLocation, NamesOfOneRecordingStayApartAndTheFolderIsReadOnce)
{
    ProjectLocations f;
    CRefcountPtr<RecordingLocation> location(new RecordingLocation(f.Out(), "run<counter:3>", 1));
    {
        CRefcountPtr<RunningRecordingLocation> empty(new RunningRecordingLocation(location));
        // With true the search settles on the highest index in use instead of the one after it.
        // With no files there is nothing to reuse, so it starts at 1 as well.
        empty->FindNextIndex(true);
        EXPECT_EQ(1, empty->GetNextIndex()) << "an empty folder, also when the last is reused";
    }
    for (const char* name : {"run001.irs", "RUN007", "run003_2.irs", "run12x.irs"})
        f.Touch(name);
    // Both locations see the same four files. The highest index that counts is 7, from "RUN007";
    // "run12x.irs" is passed over because its number is followed by a letter, or 13 would be next.
    // Hence 8 for a fresh index and 7 for a reused one.
    CRefcountPtr<RunningRecordingLocation> fresh(new RunningRecordingLocation(location));
    CRefcountPtr<RunningRecordingLocation> reusing(new RunningRecordingLocation(location));
    fresh->FindNextIndex(false);
    reusing->FindNextIndex(true);
    EXPECT_EQ(8, fresh->GetNextIndex());
    EXPECT_EQ(7, reusing->GetNextIndex());
    // Another search of the folder would now give 31. The running location keeps the result of its
    // first search, so files that appear later do not move its index.
    f.Touch("run030.irs");
    fresh->FindNextIndex(false);
    EXPECT_EQ(8, fresh->GetNextIndex()) << "once per running location";

    // Two equal names (letter case aside) differ by the count.
    CRefcountPtr<RecordingLocation> timed(new RecordingLocation(f.Out() + "\\", "x_<date>_<time>_<tag>", 0));
    // The folder was given with a backslash at its end, yet the paths below have a single "/"
    // before the name.
    CRefcountPtr<RunningRecordingLocation> running(new RunningRecordingLocation(timed));
    // The pattern has no counter, so the first name gets no number. The slash in the tag becomes
    // "_", as otherwise "a/b" would add a folder level.
    EXPECT_EQ(f.Out() + "/x_20230716_060509_a_b", running->MakeFilePath(At(6, 5, 9), "a/b"));
    // "A|B" turns into "A_B", which differs from the name before only in letter case. On a file
    // system that ignores case the two would be one file, so "_1" is added.
    EXPECT_EQ(f.Out() + "/x_20230716_060509_A_B_1", running->MakeFilePath(At(6, 5, 9), "A|B"));
    // This name is new in itself, yet it ends in "_1" too: the count raised by the clash before
    // stays in force for the names that follow.
    EXPECT_EQ(f.Out() + "/x_20230716_060510_c_1", running->MakeFilePath(At(6, 5, 10), "c"));

    // The first frame path of a recording fixes its name; frames are counted from 0 inside its
    // folder, their own index starting at 1.
    CRefcountPtr<RunningRecordingLocation> frames(new RunningRecordingLocation(location));
    // A new running location searches the folder afresh and finds "run030.irs", so this one starts
    // at 31.
    frames->FindNextIndex(false);
    // The folder "run031" takes the index found in the search. The file name builds the same
    // pattern again with 1, giving "run001", and adds the frame number in six digits.
    EXPECT_EQ(f.Out() + "/run031/run001_000000", frames->MakeFramePath(At(6, 0, 0), ""));
    EXPECT_EQ(f.Out() + "/run031/run001_000001", frames->MakeFramePath(At(6, 0, 0), ""));
    // Asking for a file path here starts another recording. The index stays at 31, so the name
    // would repeat, and the count keeps it apart as "run031_1" rather than "run032".
    EXPECT_EQ(f.Out() + "/run031_1", frames->MakeFilePath(At(6, 0, 0), "")) << "the next recording";
    // The new recording has a folder of its own, and its frame number begins at 0 again.
    EXPECT_EQ(f.Out() + "/run031_1/run001_000000", frames->MakeFramePath(At(6, 0, 0), ""));
}

TEST(RecordingLocation, InvalidLocationsAndNamesFilesCannotHold)
{
    ProjectLocations f;
    // Characters that no file or folder can hold are replaced, not reported.
    RecordingLocation odd("/data/a|b*", "a:b<counter>", 1);
    // The replacement happens when the folder is read out; the text that was entered stays as it
    // is in the path pattern checked below.
    EXPECT_EQ("/data/a_b_", odd.GetDirectory());
    EXPECT_EQ("a_b1", odd.GetSampleFileName());
    EXPECT_EQ("/data/a|b*/a:b<counter>", odd.GetPathPattern()) << "stored as entered";
    // The form with one string has to split the text into folder and name pattern again, so a
    // stored path pattern and its flags are enough to restore a location.
    EXPECT_TRUE(RecordingLocation(odd.GetPathPattern(), 1).IsEqual(odd)) << "stored and rebuilt";
    EXPECT_FALSE(RecordingLocation(odd.GetPathPattern(), 0).IsEqual(odd)) << "flags count";

    for (const RecordingLocation& invalid :
         {RecordingLocation(CString("record<counter>"), 1), RecordingLocation(f.Out(), "", 1)})
    {
        // The message is optional: a caller who needs just the answer passes null.
        EXPECT_FALSE(invalid.Validate(nullptr));
        // Filled beforehand, so the comparison below can pass only if the call replaces the text.
        CString message = "untouched";
        EXPECT_FALSE(invalid.Validate(&message));
        EXPECT_EQ("Storage location is invalid!", message);
        // Made anew for each location, so the count of selected pages below belongs to a single
        // warning.
        PageSelector dialog;
        CWnd page;
        test::ModalScript script;
        // The answer is queued before the call, because the message box is modal and the call does
        // not return until it is closed.
        script.MessageBox(IDOK);
        EXPECT_FALSE(invalid.ValidateOrWarn(&dialog, &page));
        ASSERT_EQ(1u, dialog.selected.size());
        EXPECT_EQ(&page, dialog.selected[0]);
        ASSERT_EQ(1u, script.Requests().size());
        EXPECT_EQ("Storage location is invalid!", script.Requests()[0].text);
        // The type also carries the buttons, so the mask leaves only the icon bits to compare.
        EXPECT_EQ(static_cast<UINT>(MB_ICONWARNING), script.Requests()[0].type & MB_ICONMASK);
    }
    test::ModalScript none;
    // A valid location has nothing to warn about, so neither a page selector nor a page has to be
    // given.
    EXPECT_TRUE(RecordingLocation(f.Out(), "r<counter>", 1).ValidateOrWarn(nullptr, nullptr));
}

namespace
{
// A control that does not exist counts as not visible, so a false result covers both a hidden
// control and one left out of the template.
bool Visible(CWnd& dialog, int id)
{
    CWnd* control = dialog.GetDlgItem(id);
    return control && control->IsWindowVisible();
}

// As with Visible, a missing control gives false, so only a true result shows that the control
// exists.
bool Enabled(CWnd& dialog, int id)
{
    CWnd* control = dialog.GetDlgItem(id);
    return control && control->IsWindowEnabled();
}

// Sends the notification that a button gives its dialog, without pressing the button. The check
// state does not change by this, so the tests set a check box or radio button first and then call
// it.
void Click(CWnd& dialog, int id)
{
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

CString Text(CWnd& dialog, int id)
{
    CString text;
    dialog.GetDlgItemText(id, text);
    return text;
}

// Derived only to reach the base constructor that takes a TrendTemplate, which gives the form
// without the choice of separate frames.
class TrendLocationDialog : public RecordingLocationDialog
{
public:
    TrendLocationDialog(const RecordingLocation& location) : RecordingLocationDialog(location, nullptr, TrendTemplate{})
    {
    }
};
} // namespace

TEST(RecordingLocationDialogs, SaveSequenceChoosesAFileOrFramesSeparately)
{
    ProjectLocations f;
    // The second flag bit has no control in this test; it is set to show that changing the frames
    // choice leaves the other bits alone.
    const RecordingLocation start(f.Out(), "run<counter>", RecordingLocation::kFramesInOneFile | 2);
    test::ModalScript script;
    script
        .Dialog(IDOK,
                [&](CWnd& dialog)
                {
                    // The box is the inverse of the flag: with kFramesInOneFile set it is
                    // unchecked, and checking it clears the flag.
                    EXPECT_EQ(BST_UNCHECKED, dialog.IsDlgButtonChecked(RecordingLocationDialog::kStoreSeparately))
                        << "one file: frames are not stored separately";
                    EXPECT_EQ(f.Out(), Text(dialog, RecordingLocationDialog::kDirectory));
                    EXPECT_EQ("run1", Text(dialog, RecordingLocationDialog::kSampleName));
                    EXPECT_TRUE(test::SaveGalleryWindow(dialog, "recording-location-dialog-189.png"));
                    dialog.CheckDlgButton(RecordingLocationDialog::kStoreSeparately, BST_CHECKED);
                    Click(dialog, RecordingLocationDialog::kStoreSeparately);
                    // The location is read while the dialog is still open: a click takes effect at
                    // once on the dialog's own location, not only on OK.
                    auto& location = dynamic_cast<RecordingLocationDialog&>(dialog);
                    EXPECT_FALSE(location.GetLocation()->HasFlag(RecordingLocation::kFramesInOneFile));
                    // Opens the file dialog, which the script answers with the path queued after
                    // this handler, so the new name is already shown when the call returns.
                    Click(dialog, RecordingLocationDialog::kChange);
                    // Only the first five characters are compared, as the counter follows the
                    // name.
                    EXPECT_EQ("Line4", Text(dialog, RecordingLocationDialog::kSampleName).Left(5));
                    location.EnableLocationControls(false);
                    for (const int id : {417, 418, 469, 470})
                        EXPECT_FALSE(Enabled(dialog, id)) << id;
                    location.EnableLocationControls(true);
                })
        .FileDialog({f.Out() + "/data/Line4.csv"});
    RecordingLocationDialog dialog(start, nullptr);
    ASSERT_EQ(IDOK, dialog.DoModal());
    ASSERT_EQ(2u, script.Requests().size());
    // The pattern "run<counter>" without its tag is "run". Request 0 is the location dialog itself
    // and request 1 the file dialog opened from it.
    EXPECT_EQ(f.Out() + "/run", script.Requests()[1].initialPath) << "the suggested path is offered";
    const CRefcountPtr<RecordingLocation>& chosen = dialog.GetLocation();
    // The chosen path is split: its folder becomes the directory, and "Line4.csv" loses its
    // extension and becomes the name, with a counter after it.
    EXPECT_EQ(f.Out() + "/data", chosen->GetDirectory());
    SimplifiedNameBuilderTags tags;
    chosen->GetSimplifiedTags(tags);
    EXPECT_EQ("Line4", tags.nameText);
    EXPECT_EQ(e_UniqueCounter, tags.mode);
    EXPECT_EQ(0, tags.digits);
    EXPECT_EQ(2, chosen->GetFlags()) << "separate frames, the other bits kept";
    EXPECT_EQ(RecordingLocation::kFramesInOneFile | 2, start.GetFlags()) << "the caller's location is untouched";

    // The trend recording dialog hides the choice.
    test::ModalScript trend;
    trend.Dialog(IDCANCEL,
                 [](CWnd& dialog) { EXPECT_FALSE(Visible(dialog, RecordingLocationDialog::kStoreSeparately)); });
    TrendLocationDialog trendDialog(start);
    EXPECT_EQ(IDCANCEL, trendDialog.DoModal());
}

TEST(RecordingLocationDialogs, TheFullEditorBuildsTheLocationFromItsControls)
{
    ProjectLocations f;
    fs::create_directories(f.target.File("picked"));
    const RecordingLocation start(f.Out(), "<project>_<date>_<counter:3>_<tag>", 3);
    // Holds a reference to the result, so it can be checked after the handler has ended.
    CRefcountPtr<RecordingLocation> edited;
    test::ModalScript script;
    script
        .Dialog(IDOK,
                [&](CWnd& base)
                {
                    // The editor is modal and runs the next step of the script inside this call,
                    // so the location read on the next line is already the edited one.
                    Click(base, RecordingLocationDialog::kAdvanced);
                    edited = dynamic_cast<RecordingLocationDialog&>(base).GetLocation();
                })
        .Dialog(IDOK,
                [&](CWnd& dialog)
                {
                    using A = AdvRecordingLocationDialog;
                    // The modes are numbered from kModeFirst; the date with a counter, as in the
                    // start pattern, is the second.
                    EXPECT_EQ(A::kModeFirst + 1, dialog.GetCheckedRadioButton(A::kModeFirst, A::kModeLast));
                    EXPECT_EQ("Line 4", Text(dialog, A::kName));
                    EXPECT_EQ("3", Text(dialog, A::kDigits));
                    EXPECT_EQ(BST_CHECKED, dialog.IsDlgButtonChecked(A::kFrameTag));
                    EXPECT_TRUE(Enabled(dialog, A::kDigits));
                    // Find gives 0 when the text stands at the very start. The rest depends on
                    // today's date and is not compared.
                    EXPECT_EQ(0, Text(dialog, A::kSample).Find("Line 4_"));
                    EXPECT_TRUE(test::SaveGalleryWindow(dialog, "recording-location-dialog-403.png"));
                    // The date modes start their counter without digits; the others have none.
                    dialog.CheckRadioButton(A::kModeFirst, A::kModeLast, A::kModeFirst + 2);
                    Click(dialog, A::kModeFirst + 2);
                    // The 3 digits read from the pattern are not carried over to the new mode.
                    EXPECT_EQ("0", Text(dialog, A::kDigits));
                    for (const int mode : {3, 4})
                    {
                        dialog.CheckRadioButton(A::kModeFirst, A::kModeLast, A::kModeFirst + mode);
                        Click(dialog, A::kModeFirst + mode);
                        EXPECT_FALSE(Enabled(dialog, A::kDigits)) << mode;
                        EXPECT_FALSE(Enabled(dialog, A::kDigitsSpin)) << mode;
                    }
                    // Custom tags that cannot tell names apart.
                    dialog.SetDlgItemText(A::kName, "scan<date>");
                    dialog.CheckDlgButton(A::kFrameTag, BST_UNCHECKED);
                    Click(dialog, A::kFrameTag);
                    // The tag typed into the name is resolved in the sample, and "20" is the
                    // century of the current year, the only part of the date that is fixed.
                    EXPECT_EQ(0, Text(dialog, A::kSample).Find("scan20")) << Text(dialog, A::kSample).GetString();
                    Click(dialog, A::kBrowse);
                    EXPECT_EQ(CString(f.target.File("picked")), Text(dialog, A::kFolder));
                })
        .FolderDialog(CString(f.target.File("picked")));
    RecordingLocationDialog dialog(start, nullptr);
    ASSERT_EQ(IDOK, dialog.DoModal());
    // The location dialog, the editor and the folder browser, in the order they opened.
    ASSERT_EQ(3u, script.Requests().size());
    EXPECT_EQ("Select folder to save images into:", script.Requests()[2].text);
    EXPECT_EQ(f.Out(), script.Requests()[2].initialPath) << "the browser starts at the location's folder";
    ASSERT_TRUE(edited);
    // "scan<date>" alone would give every recording of one day the same name, so the editor adds
    // "_<counter>" to the text that was typed.
    EXPECT_EQ("scan<date>_<counter>", edited->GetPattern());
    EXPECT_EQ(CString(f.target.File("picked")), edited->GetDirectory());
    EXPECT_EQ(3, edited->GetFlags());

    // Cancel keeps the location.
    test::ModalScript cancel;
    // The outer dialog closes with OK, so only the cancelled editor can keep "other" out of the
    // location.
    cancel.Dialog(IDOK, [](CWnd& base) { Click(base, RecordingLocationDialog::kAdvanced); })
        .Dialog(IDCANCEL, [](CWnd& dialog) { dialog.SetDlgItemText(AdvRecordingLocationDialog::kName, "other"); });
    RecordingLocationDialog kept(start, nullptr);
    ASSERT_EQ(IDOK, kept.DoModal());
    EXPECT_TRUE(kept.GetLocation()->IsEqual(start));
}
} // namespace quarnet
