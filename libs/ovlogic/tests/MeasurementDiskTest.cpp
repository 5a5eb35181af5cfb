// What other programs do to an image's files while a measurement holds them: a file written since
// it was read is kept aside by the next save, never merged or lost, unless it holds just what ours
// would (a save writes only what changed); a file that cannot be read is said so (not called
// damaged) and never written over unread; another image under the name is not the measurement's
// any more (also when it came before the first change), while the same bytes put back are; shapes
// of a larger image stay in the file, their names not given to new shapes; an undone notation edit
// leaves nothing to save; a name too long for the analysis files is told at the first change.
#include "OvTestThermo.h"
#include "kalo/core/PalScale.h"
#include "kalo/core/PalScaleHost.h"
#include "kalo/core/Thermo.h"
#include "ovlogic/LegacyNotations.h"
#include "ovlogic/Measurement.h"
#include "ovlogic/MeasurementFiles.h"
#include "ovlogic/OvShape.h"
#include "ovlogic/OvShapeFile.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

using namespace quarnet;

namespace
{
namespace fs = std::filesystem;

std::string DiskRead(const CString& path)
{
    std::ifstream in(path.GetString(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void DiskWrite(const CString& path, const std::string& bytes)
{
    std::ofstream(path.GetString(), std::ios::binary | std::ios::trunc) << bytes;
}

// An image file on disk (its bytes are never decoded here) and measurements of it over a small
// thermogram, as two programs (or two windows) would hold them.
struct DiskImage
{
    test::TempDir dir;
    CString path = (dir.Path() + "/IR_0001.irsu").c_str();
    explicit DiskImage(const std::string& bytes = "image one") { DiskWrite(path, bytes); }
    CMeasurementPtr Open(int width = 8, int height = 6) const
    {
        auto m = std::make_shared<CMeasurement>(path);
        m->SetThermo(test::MakeOvTestThermo(width, height, [](int x, int y) { return 290.0 + x + y; }));
        return m;
    }
};

COvShapePtr DiskSpot(int x, int y)
{
    auto spot = std::make_shared<COvShapeSpot>();
    spot->SetPoints({{x, y}});
    return spot;
}

// Records what the measurement tells its sinks.
class NoticeSink : public PersistMeasurementEventSink
{
public:
    std::vector<CString> notices;
    int OnMeasurementEvent(CMeasurement* source, int kind) override
    {
        if (kind == eventNotice)
            notices.push_back(source->GetNotice());
        return 1;
    }
    int OnShapeEvent(CMeasurement*, const MeasurementShapeEvent&) override { return 1; }
    int OnPaletteEvent(CMeasurement*, int) override { return 1; }
};

std::string PaletteRecord(const char* palette)
{
    CRefcountPtr<PalScaleHostSingleThermo> host(new PalScaleHostSingleThermo());
    PalScale scale(*host);
    scale.GetDefinition().SetPaletteName(palette, nullptr);
    return CMeasurement::FormatPaletteRecord(scale);
}

bool IsSuperuser()
{
    return ::geteuid() == 0;
}

// The files of an image, each with a change of what it holds (the second argument tells two
// changes apart).
struct DiskKind
{
    const char* name;
    const char* suffix;
    std::function<void(CMeasurement&, int)> change;
};

const std::vector<DiskKind>& DiskKinds()
{
    static const std::vector<DiskKind> kinds = {
        {"shapes", kShapeFileSuffix, [](CMeasurement& m, int n) { m.AddShape(DiskSpot(n, n)); }},
        {"turn", kRotationFileSuffix, [](CMeasurement& m, int n) { m.Rotate(n == 1 ? FALSE : TRUE); }},
        {"palette", kSettingsFileSuffix,
         [](CMeasurement& m, int n) { m.SetPaletteRecord(PaletteRecord(n == 1 ? "Gray" : "Iron"), 2); }},
        {"notations", kImageNotesFileSuffix,
         [](CMeasurement& m, int n)
         {
             CLegacyNotations notes;
             notes.SetFieldValue("Room", n == 1 ? "A1" : "B2");
             m.EditNotations(notes);
         }},
    };
    return kinds;
}

// Reads every file of the image, as a window showing it does.
void DiskReadAll(CMeasurement& m)
{
    m.GetRotation();
    m.IsPaletteAdjusted();
    m.GetNotations();
}
} // namespace

// Two measurements of one image each change it and save, the second after the first: the second's
// file is written, the first's is kept aside under a name that says so, and the second hears of it.
// So for each of the image's files.
TEST(MeasurementDisk, ASaveOverAFileAnotherProgramWroteKeepsThatFileAside)
{
    for (const DiskKind& kind : DiskKinds())
    {
        DiskImage image;
        const CString file = image.path + kind.suffix;
        CMeasurementPtr first = image.Open(), second = image.Open();
        // Both read the files before either writes.
        DiskReadAll(*first);
        DiskReadAll(*second);
        NoticeSink told;
        second->AddSink(&told);
        kind.change(*first, 1);
        ASSERT_TRUE(first->Save()) << kind.name;
        const std::string firsts = DiskRead(file);
        ASSERT_FALSE(firsts.empty()) << kind.name;

        kind.change(*second, 2);
        CString error;
        ASSERT_TRUE(second->Save(&error)) << kind.name << ": " << error.GetString();
        const CString kept = file + kConflictFileTag;
        EXPECT_EQ(DiskRead(kept), firsts) << kind.name << ": the other program's file is kept whole";
        EXPECT_EQ(fs::status(kept.GetString()).permissions(), fs::status(file.GetString()).permissions())
            << kind.name << ": as readable as it was";
        EXPECT_NE(DiskRead(file), firsts) << kind.name << ": ours is written";
        ASSERT_EQ(told.notices.size(), 1u) << kind.name;
        EXPECT_NE(told.notices[0].Find(kept.Mid(kept.ReverseFind('/') + 1)), -1) << told.notices[0].GetString();
        const std::vector<CString> files = GetMeasurementFiles(image.path);
        EXPECT_NE(std::find(files.begin(), files.end(), kept), files.end()) << kind.name << ": it belongs to the image";

        // Saved again: the file is ours now, nothing more is kept.
        kind.change(*second, 1);
        ASSERT_TRUE(second->Save()) << kind.name;
        EXPECT_FALSE(fs::exists((kept + ".2").GetString())) << kind.name;
        EXPECT_EQ(told.notices.size(), 1u) << kind.name;
        second->RemoveSink(&told);
    }
    bool settings = true;
    EXPECT_TRUE(IsMeasurementDataFileName("a.jpg.ovshapes.conflict", settings));
    EXPECT_FALSE(settings);
    EXPECT_TRUE(IsMeasurementDataFileName("a.jpg.ovsettings.conflict.3", settings));
    EXPECT_FALSE(IsMeasurementDataFileName("a.jpg.conflict", settings));
    EXPECT_EQ(GetKeptAsideSuffixLength("a.jpg.ovnotes.conflict.12"), 20);
    EXPECT_EQ(GetKeptAsideSuffixLength("a.jpg.ovshapes.damaged.2"), 19);
    EXPECT_EQ(GetKeptAsideSuffixLength("a.jpg.ovshapes.conflict.x2"), 0);
}

// A save writes only the files whose content changed: a change of one kind leaves the files of the
// others as they were (the same files, untouched). Another program's file that holds just what
// ours would is not kept aside, nor written again, and nothing is said.
TEST(MeasurementDisk, ASaveWritesOnlyWhatChangedAndKeepsNothingAsideThatHoldsOurs)
{
    for (const DiskKind& kind : DiskKinds())
    {
        DiskImage image;
        {
            CMeasurementPtr all = image.Open();
            DiskReadAll(*all);
            for (const DiskKind& each : DiskKinds())
                each.change(*all, 1);
            ASSERT_TRUE(all->Save()) << kind.name;
        }
        // A file that is not there has no identity.
        const auto identities = [&image]
        {
            std::vector<FileIdentity> out;
            for (const DiskKind& each : DiskKinds())
                StatFileIdentity(image.path + each.suffix, out.emplace_back());
            return out;
        };
        const std::vector<FileIdentity> before = identities();
        CMeasurementPtr ours = image.Open(), theirs = image.Open();
        DiskReadAll(*ours);
        DiskReadAll(*theirs);
        kind.change(*theirs, 2);
        ASSERT_TRUE(theirs->Save()) << kind.name;
        const std::vector<FileIdentity> written = identities();
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(written[i] == before[i], DiskKinds()[i].suffix != kind.suffix)
                << kind.name << ": " << DiskKinds()[i].suffix;

        NoticeSink told;
        ours->AddSink(&told);
        kind.change(*ours, 2);
        CString error;
        ASSERT_TRUE(ours->Save(&error)) << kind.name << ": " << error.GetString();
        ours->RemoveSink(&told);
        EXPECT_TRUE(told.notices.empty()) << kind.name << ": " << told.notices.front().GetString();
        EXPECT_FALSE(fs::exists((image.path + kind.suffix + kConflictFileTag).GetString())) << kind.name;
        EXPECT_TRUE(identities() == written) << kind.name << ": nothing written again";
        EXPECT_FALSE(ours->IsModified()) << kind.name;
    }
}

// A shape file written over the reading limit while the image is open (a damaged 17 MiB file):
// the save keeps it whole beside the image and writes the spot; a file written before the image
// was opened and read as damaged is kept as damaged, as before.
TEST(MeasurementDisk, ADamagedFileWrittenWhileOpenIsKeptAsideWhole)
{
    DiskImage image;
    const CString file = image.path + kShapeFileSuffix;
    CMeasurementPtr m = image.Open();
    m->AddShape(DiskSpot(2, 2));
    std::string big = "ovshapes 1\n";
    big.resize(17u << 20, 'x');
    DiskWrite(file, big);
    ASSERT_TRUE(m->Save());
    EXPECT_TRUE(DiskRead(file + kConflictFileTag) == big) << "compared whole: megabytes";
    EXPECT_FALSE(fs::exists((image.path + kDamagedShapeFileSuffix).GetString()));
    std::vector<COvShapePtr> saved;
    ASSERT_TRUE(ReadShapeFile(file, saved, 0, 0));
    EXPECT_EQ(saved.size(), 1u);
}

// A file beside the image that cannot be read is said to be so, with the system's reason, and is
// not called damaged; a save does not write over it unread, keeps nothing as damaged and says why;
// readable again, it is kept aside before ours is written.
TEST(MeasurementDisk, AnUnreadableFileIsSaidSoAndNeverWrittenOverUnread)
{
    if (IsSuperuser())
        GTEST_SKIP() << "permissions do not hold for the superuser";
    struct Kind
    {
        const char* name;
        const char* suffix;
        std::string content;
        std::function<void(CMeasurement&)> change;
    };
    const Kind kinds[] = {
        {"shapes", kShapeFileSuffix, "ovshapes 1\n2 7 0 0 Sp7 1 3 3\n",
         [](CMeasurement& m) { m.AddShape(DiskSpot(1, 1)); }},
        {"turn", kRotationFileSuffix, "2\n", [](CMeasurement& m) { m.Rotate(FALSE); }},
    };
    for (const Kind& kind : kinds)
    {
        DiskImage image;
        const CString file = image.path + kind.suffix;
        DiskWrite(file, kind.content);
        fs::permissions(file.GetString(), fs::perms::none);
        CMeasurementPtr m = image.Open();
        m->GetRotation();
        const CString warning = m->GetDataWarning();
        EXPECT_NE(warning.Find("cannot be read"), -1) << kind.name << ": " << warning.GetString();
        EXPECT_NE(warning.Find("Permission denied"), -1) << kind.name << ": " << warning.GetString();
        EXPECT_NE(warning.Find(file.Mid(file.ReverseFind('/') + 1)), -1) << kind.name;
        EXPECT_EQ(warning.Find("damaged"), -1) << kind.name << ": " << warning.GetString();

        kind.change(*m);
        CString error;
        EXPECT_FALSE(m->Save(&error)) << kind.name;
        EXPECT_NE(error.Find(file), -1) << kind.name << ": " << error.GetString();
        EXPECT_NE(error.Find("cannot be read"), -1) << kind.name << ": " << error.GetString();
        EXPECT_EQ(error.Find(".damaged"), -1) << kind.name << ": " << error.GetString();
        EXPECT_FALSE(fs::exists((image.path + kDamagedShapeFileSuffix).GetString())) << kind.name;
        EXPECT_TRUE(m->IsModified()) << kind.name;

        fs::permissions(file.GetString(), fs::perms::owner_read | fs::perms::owner_write);
        ASSERT_TRUE(m->Save(&error)) << kind.name << ": " << error.GetString();
        EXPECT_EQ(DiskRead(file + kConflictFileTag), kind.content) << kind.name;
        EXPECT_EQ(m->GetDataWarning().Find("cannot be read"), -1) << kind.name << ": written whole now";
    }
}

// A special file under the name of a file beside the image (a FIFO nobody writes to) is said not
// to be a regular file; nothing waits on it, not the reading and not the save, which names it.
TEST(MeasurementDisk, ASpecialFileBesideTheImageStopsNothing)
{
    DiskImage image;
    const CString file = image.path + kShapeFileSuffix;
    ASSERT_EQ(::mkfifo(file.GetString(), 0644), 0);
    CMeasurementPtr m = image.Open();
    EXPECT_NE(m->GetDataWarning().Find("not a regular file"), -1) << m->GetDataWarning().GetString();
    EXPECT_EQ(m->GetDataWarning().Find("damaged"), -1) << m->GetDataWarning().GetString();
    m->AddShape(DiskSpot(1, 1));
    CString error;
    EXPECT_FALSE(m->Save(&error));
    EXPECT_NE(error.Find(file), -1) << error.GetString();
    EXPECT_NE(error.Find("not a regular file"), -1) << error.GetString();
    EXPECT_FALSE(fs::exists((image.path + kDamagedShapeFileSuffix).GetString()));
    EXPECT_TRUE(fs::is_fifo(file.GetString())) << "left as it is";
}

// Another image under the path: a measurement without changes is read anew, one with changes is
// not the image's and cannot be saved beside it (nothing of it is written there); the same bytes
// written back (a copy put back, a touched file) are still the image.
TEST(MeasurementDisk, AnotherImageUnderThePathIsNotTheMeasurements)
{
    DiskImage image("image one");
    {
        CMeasurementPtr m = image.Open();
        EXPECT_EQ(m->CheckDisk(), CMeasurement::diskSame);
        DiskWrite(image.path, "image two, larger");
        EXPECT_EQ(m->CheckDisk(), CMeasurement::diskReplaced) << "nothing to keep: read anew";
    }
    {
        CMeasurementPtr m = image.Open();
        m->AddShape(DiskSpot(1, 1));
        // The same bytes written anew, by another program's copy.
        const std::string bytes = DiskRead(image.path);
        fs::remove(image.path.GetString());
        DiskWrite(image.path, bytes);
        EXPECT_EQ(m->CheckDisk(), CMeasurement::diskSame);
        EXPECT_FALSE(m->IsReplaced());

        DiskWrite(image.path, "image three");
        EXPECT_EQ(m->CheckDisk(), CMeasurement::diskReplaced);
        EXPECT_TRUE(m->IsReplaced());
        CString error;
        EXPECT_FALSE(m->Save(&error));
        EXPECT_EQ(error, FormatImageReplacedError(image.path));
        EXPECT_FALSE(fs::exists((image.path + kShapeFileSuffix).GetString())) << "nothing beside another image";
        EXPECT_TRUE(m->IsModified());
    }
    // Another file under the name before the first change, the disk not looked at since: the change
    // is the image read's, and it is told at once.
    {
        DiskWrite(image.path, "image one");
        CMeasurementPtr m = image.Open();
        DiskWrite(image.path, "image four, another");
        NoticeSink told;
        m->AddSink(&told);
        m->AddShape(DiskSpot(1, 1));
        m->RemoveSink(&told);
        EXPECT_TRUE(m->IsReplaced());
        ASSERT_EQ(told.notices.size(), 1u);
        EXPECT_EQ(told.notices[0], FormatImageReplacedError(image.path));
        CString error;
        EXPECT_FALSE(m->Save(&error));
        EXPECT_EQ(error, FormatImageReplacedError(image.path));
        EXPECT_FALSE(fs::exists((image.path + kShapeFileSuffix).GetString()));
    }
    // A file beside it written by another program: a measurement without changes reads it anew.
    {
        CMeasurementPtr m = image.Open();
        EXPECT_EQ(m->GetRotation(), 0);
        DiskWrite(image.path + kRotationFileSuffix, "1\n");
        EXPECT_EQ(m->CheckDisk(), CMeasurement::diskChanged);
        EXPECT_EQ(std::make_shared<CMeasurement>(image.path)->GetRotation(), 1);
    }
}

// Shapes saved for a larger image that stood under the name lie outside this one: they are not
// shown, not called damaged, and stay in the file when this image's shapes are saved; their ids
// stay theirs.
TEST(MeasurementDisk, ShapesOutsideTheImageStayInTheFile)
{
    DiskImage image;
    const CString file = image.path + kShapeFileSuffix;
    const std::string outside = "2 5 0 0 Sp5 1 600 400";
    const std::string written = "ovshapes 1\n2 1 0 0 Sp1 1 3 3\n" + outside + "\n";
    test::SaveFuzzSeed("libs/ovlogic/fuzz/corpus/ovshapes", "outside_the_image", written);
    DiskWrite(file, written);
    CMeasurementPtr m = image.Open(16, 12);
    ASSERT_EQ(m->ShapeCollection().GetCount(), 1);
    EXPECT_TRUE(m->GetDataWarning().IsEmpty()) << m->GetDataWarning().GetString();
    const COvShapePtr spot = m->AddShape(DiskSpot(4, 4));
    EXPECT_GT(spot->GetId().Value(), 5) << "the outside shape's id stays taken";
    ASSERT_TRUE(m->Save());
    const std::string text = DiskRead(file);
    EXPECT_NE(text.find(outside), std::string::npos) << text;
    // Read for the larger image, all three are there.
    std::vector<COvShapePtr> all;
    ASSERT_TRUE(ReadShapeFile(file, all, 640, 480));
    EXPECT_EQ(all.size(), 3u);
    // Deleting this image's shapes leaves the outside one in the file.
    const std::vector<COvShapePtr> mine = m->ShapeCollection().GetShapes();
    m->DeleteShapes(mine);
    ASSERT_TRUE(m->Save());
    EXPECT_EQ(DiskRead(file), "ovshapes 1\n" + outside + "\n");
}

// A name a shape kept for a larger image carries is taken: a new shape beside it gets another, and
// the names read from the file before the image is read count it.
TEST(MeasurementDisk, ANewShapeNeverTakesTheNameOfOneKeptForALargerImage)
{
    DiskImage image;
    const std::string kept = "2 1 0 0 Sp1 1 600 400";
    DiskWrite(image.path + kShapeFileSuffix, "ovshapes 1\n" + kept + "\n");
    EXPECT_EQ(CMeasurement(image.path).GetShapeNames(), std::vector<CString>{"Sp1"});
    CMeasurementPtr m = image.Open(16, 12);
    ASSERT_EQ(m->ShapeCollection().GetCount(), 0);
    EXPECT_EQ(m->AddShape(DiskSpot(4, 4))->GetName(), CString("Sp2"));
    EXPECT_EQ(m->GetShapeNames(), (std::vector<CString>{"Sp1", "Sp2"}));
    ASSERT_TRUE(m->Save());
    EXPECT_NE(DiskRead(image.path + kShapeFileSuffix).find(kept), std::string::npos);
}

// An edit of the image's notations undone leaves nothing to save; redone, it is to be saved again.
TEST(MeasurementDisk, UndoingANotationEditLeavesNothingToSave)
{
    DiskImage image;
    CMeasurementPtr m = image.Open();
    CLegacyNotations notes;
    notes.SetFieldValue("Room", "A1");
    m->EditNotations(notes);
    EXPECT_TRUE(m->IsModified());
    EXPECT_EQ(m->GetNotations().GetFieldValue("Room"), "A1");
    m->GetUndoManager().Undo();
    EXPECT_FALSE(m->IsModified());
    EXPECT_TRUE(m->GetNotations().GetFieldValue("Room").IsEmpty());
    m->GetUndoManager().Redo();
    EXPECT_TRUE(m->IsModified());
}

// An image whose name leaves no room for its analysis files' suffixes: the first change says so,
// once; names that leave room keep their analysis, also where the temporary file of a save would
// not fit beside a name of that length.
TEST(MeasurementDisk, ANameTooLongForTheAnalysisFilesIsToldAtTheFirstChange)
{
    test::TempDir dir;
    for (const size_t length : {size_t(250), size_t(240), size_t(246)})
    {
        const std::string name = std::string(length - 5, 'n') + ".irsu";
        ASSERT_EQ(name.size(), length);
        const CString path = (dir.Path() + "/" + name).c_str();
        DiskWrite(path, "image");
        auto m = std::make_shared<CMeasurement>(path);
        m->SetThermo(test::MakeOvTestThermo(8, 6, [](int, int) { return 290.0; }));
        NoticeSink told;
        m->AddSink(&told);
        m->AddShape(DiskSpot(1, 1));
        m->AddShape(DiskSpot(2, 2));
        CString error;
        const BOOL saved = m->Save(&error);
        m->RemoveSink(&told);
        if (length + 9 > 255)
        {
            ASSERT_EQ(told.notices.size(), 1u) << length << ": told once, at the first change";
            EXPECT_NE(told.notices[0].Find("too long"), -1) << told.notices[0].GetString();
            EXPECT_FALSE(saved) << length;
        }
        else
        {
            EXPECT_TRUE(told.notices.empty()) << length;
            EXPECT_TRUE(saved) << length << ": " << error.GetString();
        }
    }
}
