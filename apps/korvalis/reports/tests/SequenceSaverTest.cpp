// Saving frames in the native form: recording locations and their names, the save-sequence
// dialog and its stored location, one sequence file or a folder of frame files carrying the
// corrections on show, failed frames, a cancelled progress.
#include "korvalis/reports/SequenceSaver.h"

#include "afx/Controls.h"
#include "afx/WinApp.h"
#include "afx/Wnd.h"
#include "basalt/UserInfo.h"
#include "kalo/core/CorrectParameterSet.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/tests/support/TestTypes.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloSqCandid.h"
#include "kalo/types/KaloTypeDrastic.h"
#include "korvalis/acquisition/RecordingLocation.h"
#include "korvalis/acquisition/RecordingLocationDialog.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ThermoDoc.h"
#include "testsupport/ModalScript.h"
#include "testsupport/MountedVolume.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace quarnet
{
namespace
{
namespace fs = std::filesystem;

// Turns backslashes into slashes, so that a folder name can be searched for whichever separator
// the stored path uses: both "C:\Documents\x" and "/home/Documents/x" then contain "/Documents/".
std::string Native(const CString& path)
{
    std::string text = path.GetString();
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// Lists the bare names of the direct entries, files and folders alike, without going into
// subfolders. The set makes the result independent of directory order, so comparing it whole also
// shows that nothing else was left in the folder.
std::set<std::string> Names(const std::string& folder)
{
    std::set<std::string> names;
    std::error_code error;
    // With the error code a folder that cannot be opened gives an empty set instead of an
    // exception, and the caller's comparison then fails.
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.insert(entry.path().filename().string());
    return names;
}

void Touch(const std::string& path)
{
    // The temporary stream is closed at the end of the statement, so the file is on disk before
    // the caller goes on. An existing file is cut to this one byte, and the parent folder must
    // exist.
    std::ofstream(path) << "x";
}
} // namespace

TEST(RecordingLocation, NextIndexIsAboveEveryCounterInTheFolderAndFoundOnce)
{
    test::TempDir dir;
    CRefcountPtr<RecordingLocation> location(new RecordingLocation(CString(dir.Path().c_str()), "run<counter:3>", 1));
    {
        // This object is used for the empty folder only. An object keeps the index it found first,
        // so the cases below need new ones.
        CRefcountPtr<RunningRecordingLocation> empty(new RunningRecordingLocation(location));
        empty->FindNextIndex(true);
        EXPECT_EQ(1, empty->GetNextIndex()) << "an empty folder, also when the last is reused";
    }
    // RUN007 decides the result: it matches despite its case and missing extension. If run12x.irs
    // counted, the next index would be 13, and other9.irs would make it 10.
    for (const char* name : {"run001.irs", "RUN007", "run003_2.irs", "run12x.irs", "other9.irs"})
        Touch(dir.File(name));
    CRefcountPtr<RunningRecordingLocation> fresh(new RunningRecordingLocation(location));
    CRefcountPtr<RunningRecordingLocation> reusing(new RunningRecordingLocation(location));
    // With false the search gives the index after the highest one, 7 + 1 = 8; with true it gives
    // the highest itself, 7.
    fresh->FindNextIndex(false);
    reusing->FindNextIndex(true);
    EXPECT_EQ(8, fresh->GetNextIndex());
    EXPECT_EQ(7, reusing->GetNextIndex());
    // A second reading of the folder would now give 31 and 30.
    Touch(dir.File("run030.irs"));
    fresh->FindNextIndex(false);
    reusing->FindNextIndex(true);
    EXPECT_EQ(8, fresh->GetNextIndex()) << "the folder is read once";
    EXPECT_EQ(7, reusing->GetNextIndex());
}

TEST(RecordingLocation, NamesOfOneRecordingStayApart)
{
    // The path mixes both separators. It is split at the last one, here a backslash, and the path
    // pattern is joined again with a slash.
    CRefcountPtr<RecordingLocation> location(new RecordingLocation(CString("/data/clips\\record<counter>"), 1));
    EXPECT_EQ("/data/clips", location->GetDirectory());
    EXPECT_EQ("record<counter>", location->GetPattern());
    EXPECT_EQ("/data/clips/record<counter>", location->GetPathPattern());
    EXPECT_TRUE(RecordingLocation(location->GetPathPattern(), 1).IsEqual(*location)) << "stored and rebuilt";
    EXPECT_FALSE(RecordingLocation(location->GetPathPattern(), 0).IsEqual(*location)) << "flags count";
    EXPECT_EQ("record1", location->GetSampleFileName());
    CString message;
    // A bare name has no folder part, which is what makes the location invalid.
    EXPECT_FALSE(RecordingLocation(CString("record"), 1).Validate(&message));
    EXPECT_EQ("Storage location is invalid!", message);

    // The frame's time and tag enter the name; characters a file name cannot hold are replaced.
    CRefcountPtr<RecordingLocation> timed(new RecordingLocation(CString("/d"), "<time> <tag>", 0));
    // One running location serves all the calls below, because it remembers the names it has given
    // out. The order of the calls therefore matters to the expected names.
    CRefcountPtr<RunningRecordingLocation> running(new RunningRecordingLocation(timed));
    const double time = 45123.25; // 16 July 2023, 06:00
    // The fraction .25 of a day is 06:00:00, hence 060000, and the slash in the tag becomes an
    // underscore.
    EXPECT_EQ("/d/060000 a_b", running->MakeFilePath(time, "a/b"));
    // A_B differs from the a_b given out before only by case, and the two would be one file on a
    // file system that ignores case, so a repeat count is added.
    EXPECT_EQ("/d/060000 A_B_1", running->MakeFilePath(time, "A/B")) << "equal but for case";
    // Frame files go into a folder named after the recording's file, counted per folder.
    EXPECT_EQ("/d/060000 A_B_1/060000 x_000000", running->MakeFramePath(time, "x"));
    // Time and tag are equal in both calls, so only the frame number can tell the names apart.
    // Which call runs first is open, and the check does not depend on it.
    EXPECT_NE(running->MakeFramePath(time, "x"), running->MakeFramePath(time, "x"));
}

namespace
{
// The main window's progress display, cancelled at the given call.
class ProgressWindow : public CWnd, public IUserInfo
{
public:
    void ShowText(const CString&) override {}
    void BeginProgress(const CString& text, int, int) override { began = text; }
    void SetProgress(int value) override { values.push_back(value); }
    // Returns 0 to cancel and 1 to go on. Only the call whose number equals cancelAt gets the 0; a
    // later call would get 1 again.
    int Progress(double percent) override
    {
        // The cast drops the fraction, so a third of the work is recorded as 33 and two thirds as
        // 66. SetProgress adds to the same list but does not count as a call.
        values.push_back(static_cast<int>(percent));
        return ++calls == cancelAt ? 0 : 1;
    }
    CString began;
    std::vector<int> values;
    int calls = 0;
    // Calls are counted upwards from 1, so -1 is not met and nothing is cancelled.
    int cancelAt = -1;
};

// Five frames of one time in universal files, emissivity 0.95 in the files and 0.8 on show.
struct SequenceDoc
{
    SequenceDoc()
    {
        // The test types must be known before a frame with their type and camera ids is made and
        // saved.
        test::RegisterTestTypes();
        PreloadImageVector frames;
        for (int i = 0; i < 5; ++i)
        {
            CRefcountPtr<CThermo> thermo = CThermo::Create();
            thermo->m_typeId = test::kLinearTypeId;
            thermo->m_cameraId = test::kLinearCameraId;
            thermo->m_width = 4;
            thermo->m_height = 3;
            thermo->m_valueFlags = CThermo::vfTemperatureMetric;
            // Every frame gets the same time, so names built from the time alone would collide.
            thermo->m_dateTime = 45123.25;
            thermo->m_emissivity = 0.95;
            thermo->m_presence |= CThermo::pfDateTime | CThermo::pfEmissivity;
            // The raw buffer is allocated after width and height are set; the loop below fills its
            // 4 * 3 = 12 values.
            EXPECT_TRUE(thermo->AllocRawData());
            for (int p = 0; p < 12; ++p)
                thermo->m_raw[p] = static_cast<WORD>(2900 + 5 * p + i);
            const std::string path = source.File("frame" + std::to_string(i) + ".irsu");
            // Each frame goes through a real file, which a test can delete later to make that
            // frame fail. The files lie in source, apart from target, so a listing of Out() shows
            // only what was saved.
            EXPECT_TRUE(GetKaloTypeDrastic().Save(thermo, CString(path.c_str()), nullptr));
            CRefcountPtr<CPreloadImage> image = CPreloadImage::CreateSingleImage(CString(path.c_str()));
            EXPECT_TRUE(image) << path;
            frames.push_back(image);
        }
        EXPECT_TRUE(doc.GetImageSequence()->AppendFrames(frames, 1));
        EXPECT_EQ(1, doc.SelectFrame(0));
        CCorrectParameterSet* set = doc.GetCorrectParameterSet();
        auto* emissivity =
            set ? dynamic_cast<CCorrectEmissivity*>(set->GetParameter(CString(CCorrectParameterSet::tag_emissivity)))
                : nullptr;
        EXPECT_NE(nullptr, emissivity);
        // EXPECT_NE records a failure but does not stop, and the ASSERT macros cannot be used in a
        // constructor, so the null case needs its own guard.
        if (emissivity)
        {
            EXPECT_EQ(1, emissivity->SetDouble(0.8, nullptr));
        }
        // The saver is given no window by the tests; its progress reaches the recorder through the
        // application's main window.
        app.m_pMainWnd = &progress;
    }
    // The pointer is cleared while progress still exists, as members are destroyed after this
    // body, progress first and app later.
    ~SequenceDoc() { app.m_pMainWnd = nullptr; }

    std::string Out() const { return target.Path(); }
    RecordingLocation Location(int flags) const
    {
        return RecordingLocation(CString(Out().c_str()), "run<counter>", flags);
    }
    // Returns one value for each frame in the file, so the size of the result also serves as the
    // frame count. A file that cannot be opened fails the test and gives an empty vector.
    std::vector<double> SequenceEmissivities(const std::string& path)
    {
        std::vector<double> values;
        CRefcountPtr<CKaloSq> sq = GetKaloSqCandidFactory().Create(CString(path.c_str()));
        EXPECT_TRUE(sq) << path;
        for (size_t i = 0; sq && i < sq->GetFrameCount(); ++i)
        {
            CRefcountPtr<CThermo> frame = CThermo::Create();
            EXPECT_TRUE(sq->ReadFrame(i, frame, CKalo::lfPixels));
            values.push_back(frame->m_emissivity);
        }
        return values;
    }
    // The default -1 tells a missing entry from a stored 0, as "?" does for the text below.
    int Stored(const char* key) { return static_cast<int>(app.GetProfileInt("CONFIG\\SequenceSaver", key, -1)); }
    CString StoredText(const char* key) { return app.GetProfileString("CONFIG\\SequenceSaver", key, "?"); }

    // Declared first, so it is set up before the application, the folders and the document, and
    // outlives them.
    test::ScopedQuarnetRoot root;
    CWinApp app{"SequenceSaverTest"};
    test::TempDir source;
    test::TempDir target;
    ThermoDoc doc;
    ProgressWindow progress;
};
} // namespace

TEST(SequenceSaver, OneFileHoldsTheChosenFramesWithTheCorrectionsOnShow)
{
    SequenceDoc f;
    // An empty frame list returns before any dialog, so no script of answers is needed yet.
    EXPECT_FALSE(SequenceSaver(&f.doc, {}).Run(nullptr)) << "nothing to save asks nothing";
    test::ModalScript script;
    EXPECT_TRUE(SequenceSaver(&f.doc, {0, 2, 4}).Save(f.Location(1), nullptr));
    EXPECT_TRUE(script.Requests().empty());
    EXPECT_EQ((std::set<std::string>{"run1.irs"}), Names(f.Out()));
    // The files hold 0.95, so 0.8 can only come from the correction set on the document.
    EXPECT_EQ((std::vector<double>{0.8, 0.8, 0.8}), f.SequenceEmissivities(f.Out() + "/run1.irs"));
    EXPECT_EQ("Saving", f.progress.began);
    // Three frames give 33, 66 and 100; one more 100 closes the progress.
    EXPECT_EQ((std::vector<int>{33, 66, 100, 100}), f.progress.values);
    // A second save goes on with the next free name.
    EXPECT_TRUE(SequenceSaver(&f.doc, {1}).Save(f.Location(1), nullptr));
    EXPECT_TRUE(fs::exists(f.Out() + "/run2.irs"));
}

TEST(SequenceSaver, FolderModeNamesFramesOfOneTimeApart)
{
    SequenceDoc f;
    EXPECT_TRUE(SequenceSaver(&f.doc, {0, 1, 2}).Save(f.Location(0), nullptr));
    // The folder takes the name a sequence file would have, without the extension.
    EXPECT_EQ((std::set<std::string>{"run1"}), Names(f.Out()));
    const std::set<std::string> frames = Names(f.Out() + "/run1");
    ASSERT_EQ(3u, frames.size()) << "the same time, three names";
    for (const std::string& name : frames)
    {
        CRefcountPtr<CPreloadImage> image =
            CPreloadImage::CreateSingleImage(CString((f.Out() + "/run1/" + name).c_str()));
        ASSERT_TRUE(image) << name;
        EXPECT_DOUBLE_EQ(0.8, image->GetHeader()->m_emissivity) << name;
    }
}

// A name without counter comes out the same at every save: an earlier sequence file or frames
// folder of that name stays byte for byte, and the new frames go under the name with the next
// repeat count.
TEST(SequenceSaver, AnEarlierSaveOfTheSameNameIsNeverOverwritten)
{
    SequenceDoc f;
    const auto read = [](const std::string& path)
    {
        // Binary mode keeps line ends untranslated, so the comparison covers the exact bytes.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // one sequence file
    std::ofstream(f.Out() + "/save.irs") << "earlier recording";
    // The pattern has no counter, so the name is save.irs again; as that exists, the repeat count
    // gives save_1.irs.
    EXPECT_TRUE(SequenceSaver(&f.doc, {0, 2}).Save(RecordingLocation(CString(f.Out().c_str()), "save", 1), nullptr));
    EXPECT_EQ("earlier recording", read(f.Out() + "/save.irs"));
    EXPECT_EQ((std::vector<double>{0.8, 0.8}), f.SequenceEmissivities(f.Out() + "/save_1.irs"));

    // a folder of frame files
    fs::create_directory(f.Out() + "/frames");
    std::ofstream(f.Out() + "/frames/old.irsu") << "earlier frame";
    EXPECT_TRUE(SequenceSaver(&f.doc, {1}).Save(RecordingLocation(CString(f.Out().c_str()), "frames", 0), nullptr));
    // The old folder is not shared either: the new frame goes to frames_1 and not beside old.irsu.
    EXPECT_EQ((std::set<std::string>{"old.irsu"}), Names(f.Out() + "/frames"));
    EXPECT_EQ("earlier frame", read(f.Out() + "/frames/old.irsu"));
    EXPECT_EQ(1u, Names(f.Out() + "/frames_1").size());
}

TEST(SequenceSaver, TheDialogsLocationIsStoredBeforeAnyFrameIsWritten)
{
    SequenceDoc f;
    // Nothing stored: the default location, one file.
    CRefcountPtr<RecordingLocation> loaded = LoadSequenceSaverLocation();
    EXPECT_TRUE(loaded->HasFlag(RecordingLocation::kFramesInOneFile));
    EXPECT_EQ("record_<counter>", loaded->GetPattern());
    // A failed find returns npos, the largest size_t, and -1 converts to that same value in the
    // comparison.
    EXPECT_NE(-1, Native(loaded->GetDirectory()).find("/Documents/")) << loaded->GetDirectory().GetString();

    // A file stands where the chosen folder would be made.
    Touch(f.Out() + "/blocked");
    test::ModalScript script;
    script
        .Dialog(IDOK,
                [&](CWnd& dialog)
                {
                    EXPECT_EQ(BST_UNCHECKED, dialog.IsDlgButtonChecked(RecordingLocationDialog::kStoreSeparately));
                    // SendMessage returns only after the handler has run, so the scripted file
                    // choice is already made when the sample name is read.
                    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(RecordingLocationDialog::kChange, BN_CLICKED), 0);
                    CString shown;
                    dialog.GetDlgItemText(RecordingLocationDialog::kSampleName, shown);
                    // The chosen run.csv loses its extension and gets "_<counter>", which the
                    // sample shows with counter 1.
                    EXPECT_EQ("run_1", shown);
                    dialog.CheckDlgButton(RecordingLocationDialog::kStoreSeparately, BST_CHECKED);
                })
        .FileDialog({CString((f.Out() + "/blocked/run.csv").c_str())})
        .MessageBox(IDOK);
    // Run still returns true: the failure is reported in the message box, not in the result.
    EXPECT_TRUE(SequenceSaver(&f.doc, {0, 1}).Run(nullptr));
    ASSERT_EQ(3u, script.Requests().size());
    EXPECT_EQ("Failed to create directory: '" + f.Out() + "/blocked/run_1'.", std::string(script.Requests()[2].text));
    EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), script.Requests()[2].type & MB_ICONMASK);
    // Nothing could be saved, yet the choice is in the profile, which shows that it was stored
    // first.
    EXPECT_EQ(f.Out() + "/blocked/run_<counter>", std::string(f.StoredText("Location")));
    EXPECT_EQ(1, f.Stored("StoreFramesSeparately"));

    // Odd stored values: a location without a folder falls back to the default one.
    f.app.WriteProfileString("CONFIG\\SequenceSaver", "Location", "no folder");
    // Any value other than 0 has to count as set, so 7 acts like 1.
    f.app.WriteProfileInt("CONFIG\\SequenceSaver", "StoreFramesSeparately", 7);
    loaded = LoadSequenceSaverLocation();
    EXPECT_EQ("record_<counter>", loaded->GetPattern());
    EXPECT_FALSE(loaded->HasFlag(RecordingLocation::kFramesInOneFile));
}

TEST(SequenceSaver, FailedFramesAskWhetherToGoOn)
{
    SequenceDoc f;
    // The second frame's file has gone since the set was opened.
    fs::remove(f.source.File("frame1.irsu"));
    {
        test::ModalScript script;
        script.MessageBox(IDYES);
        EXPECT_TRUE(SequenceSaver(&f.doc, {0, 1, 2}).Save(f.Location(1), nullptr));
        ASSERT_EQ(1u, script.Requests().size());
        const std::string text = script.Requests()[0].text.GetString();
        // There must be a reason before the question. This check also covers the next one: a text
        // of 9 characters would make size() - 10 wrap to npos, equal to a failed rfind.
        EXPECT_GT(text.size(), std::string("\nContinue?").size());
        // The ending is 10 characters long with its line break, so the text must end exactly
        // there.
        EXPECT_EQ(text.size() - 10, text.rfind("\nContinue?")) << text;
        EXPECT_EQ(static_cast<UINT>(MB_ICONWARNING), script.Requests()[0].type & MB_ICONMASK);
        // Frames 0 and 2 are kept; the failed one is left out without a gap.
        EXPECT_EQ(2u, f.SequenceEmissivities(f.Out() + "/run1.irs").size());
    }
    {
        test::ModalScript script;
        script.MessageBox(IDCANCEL);
        EXPECT_FALSE(SequenceSaver(&f.doc, {0, 1, 2}).Save(f.Location(1), nullptr)) << "stopped after a failure";
        // Frame 0 was written before the failure and stays in the file, which is run2.irs because
        // run1.irs exists.
        EXPECT_EQ(1u, f.SequenceEmissivities(f.Out() + "/run2.irs").size());
    }
    {
        // No sequence file can be made in a folder that is a file: every frame tries and says so.
        Touch(f.Out() + "/blocked");
        test::ModalScript script;
        // Frame 0 fails and is answered with yes, frame 2 fails and is cancelled, so frame 3 is
        // not tried and two requests are left.
        script.MessageBox(IDYES).MessageBox(IDCANCEL);
        const RecordingLocation blocked(CString((f.Out() + "/blocked").c_str()), "run<counter>", 1);
        EXPECT_FALSE(SequenceSaver(&f.doc, {0, 2, 3}).Save(blocked, nullptr));
        ASSERT_EQ(2u, script.Requests().size());
        // The second message names run1.irs as well, so a failed attempt does not use up a
        // counter.
        EXPECT_EQ("Failed to create file '" + f.Out() + "/blocked/run1.irs': Not a directory.\nContinue?",
                  std::string(script.Requests()[1].text));
    }
    {
        // A volume mounted read-only says so.
        fs::create_directories(f.Out() + "/stick");
        // Declared after f, so it is destroyed before the folder it is mounted in is removed.
        test::MountedVolume volume(f.Out() + "/stick", 1 << 20, true);
        // GTEST_SKIP leaves the whole test, so this block has to stay last for the checks above to
        // run everywhere.
        if (!volume.Holds())
            GTEST_SKIP() << volume.Why();
        test::ModalScript script;
        script.MessageBox(IDCANCEL);
        const RecordingLocation stick(CString((f.Out() + "/stick").c_str()), "run<counter>", 1);
        EXPECT_FALSE(SequenceSaver(&f.doc, {0, 2}).Save(stick, nullptr));
        ASSERT_EQ(1u, script.Requests().size());
        EXPECT_EQ("Failed to create file '" + f.Out() + "/stick/run1.irs': Read-only file system.\nContinue?",
                  std::string(script.Requests()[0].text));
    }
}

TEST(SequenceSaver, ACancelledProgressKeepsTheFramesWrittenAndSucceeds)
{
    for (const int flags : {1, 0})
    {
        // A new document for each mode starts the call count at 0 and the folder empty, so both
        // modes save under run1.
        SequenceDoc f;
        // Progress is reported after a frame is written, so cancelling at the second call leaves
        // two of the five frames.
        f.progress.cancelAt = 2;
        EXPECT_TRUE(SequenceSaver(&f.doc, {0, 1, 2, 3, 4}).Save(f.Location(flags), nullptr));
        if (flags)
            EXPECT_EQ(2u, f.SequenceEmissivities(f.Out() + "/run1.irs").size());
        else
            EXPECT_EQ(2u, Names(f.Out() + "/run1").size());
    }
}
} // namespace quarnet
