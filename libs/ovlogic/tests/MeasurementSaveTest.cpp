// What the organiser keeps beside an image: shapes, turn, palette and notations are written whole,
// read back, dropped again by cancelling; a write that fails names the file, keeps the image
// modified and never leaves half a file in place of the old one; damaged files are said, and what
// can be read of them is kept. The folder's palette-scale front end follows the shown image and
// passes the user's changes on to it.
#include "OvTestThermo.h"
#include "kalo/core/PalScale.h"
#include "kalo/core/Thermo.h"
#include "ovlogic/LegacyNotations.h"
#include "ovlogic/Measurement.h"
#include "ovlogic/MeasurementFiles.h"
#include "ovlogic/MeasurementPalScaleFrontEnd.h"
#include "ovlogic/OvShape.h"
#include "ovlogic/OvShapeFile.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using namespace quarnet;

namespace
{
CRefcountPtr<CThermo> SaveTestThermo(int width, int height)
{
    return test::MakeOvTestThermo(width, height, [width](int x, int y) { return 280.0 + y * width + x; });
}

std::string SaveTestRead(const CString& path)
{
    std::ifstream in(path.GetString(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// An image file on disk (its content is never read here) and its measurement over a small
// thermogram.
struct SavedImage
{
    test::TempDir dir;
    CString path = (dir.Path() + "/IR_0001.irsu").c_str();
    SavedImage() { std::ofstream(path.GetString()) << "image"; }
    CMeasurementPtr Open() const
    {
        auto m = std::make_shared<CMeasurement>(path);
        m->SetThermo(SaveTestThermo(8, 6));
        return m;
    }
};

COvShapePtr SaveTestSpot(int x, int y)
{
    auto spot = std::make_shared<COvShapeSpot>();
    spot->SetPoints({{x, y}});
    return spot;
}

// The default palette the organiser's settings would give.
void SaveTestDefaults(PalScale& scale)
{
    scale.GetDefinition().SetPaletteName("Rainbow", nullptr);
}
} // namespace

TEST(MeasurementSave, ShapesTurnPaletteAndNotationsComeBackAndCancellingDropsNewChanges)
{
    CMeasurement::SetPaletteDefaults(&SaveTestDefaults);
    SavedImage image;
    {
        CMeasurementPtr m = image.Open();
        EXPECT_TRUE(m->GetPaletteRecord().empty()) << "never adjusted";
        EXPECT_EQ(m->GetPalScale().GetDefinition().GetPaletteName(), "Rainbow") << "the default palette";
        m->AddShape(SaveTestSpot(3, 2));
        m->Rotate(FALSE);
        PalScale& scale = m->GetPalScale();
        scale.SetCustomMinMax(281.0, 290.0);
        scale.SetRangeType(range_custom);
        scale.GetDefinition().SetPaletteName("Gray", nullptr);
        m->SetPaletteRecord(CMeasurement::FormatPaletteRecord(scale), 3);
        m->GetNotations().SetFieldValue("Building", "Hall 3");
        ASSERT_TRUE(m->IsModified());
        CString error;
        ASSERT_TRUE(m->Save(&error)) << error.GetString();
        EXPECT_FALSE(m->IsModified());
    }
    const std::vector<CString> files = GetMeasurementFiles(image.path);
    EXPECT_EQ(files.size(), 4u) << "shapes, turn, palette, notations";
    test::SaveFuzzSeed("libs/ovlogic/fuzz/corpus/ovsettings", "saved", SaveTestRead(image.path + kSettingsFileSuffix));

    CMeasurementPtr again = image.Open();
    EXPECT_EQ(again->ShapeCollection().GetCount(), 1);
    EXPECT_EQ(again->GetRotation(), 1);
    EXPECT_TRUE(again->IsPaletteAdjusted());
    EXPECT_EQ(again->GetPalScale().GetDefinition().GetPaletteName(), "Gray");
    EXPECT_EQ(again->GetPalScale().GetRangeType(), range_custom);
    double low = 0, high = 0;
    again->GetPalScale().GetRangeMinMax(low, high);
    EXPECT_NEAR(low, 281.0, 1e-6);
    EXPECT_NEAR(high, 290.0, 1e-6);
    EXPECT_EQ(again->GetNotations().GetFieldValue("Building"), "Hall 3");
    EXPECT_TRUE(again->GetDataWarning().IsEmpty());

    // New changes, then cancelled: back to what was saved.
    again->Rotate(FALSE);
    again->AddShape(SaveTestSpot(1, 1));
    again->GetPalScale().GetDefinition().SetPaletteName("Iron", nullptr);
    again->SetPaletteRecord(CMeasurement::FormatPaletteRecord(again->GetPalScale()), 2);
    again->GetNotations().SetFieldValue("Building", "Hall 4");
    again->CancelChanges();
    EXPECT_FALSE(again->IsModified());
    EXPECT_EQ(again->GetRotation(), 1);
    EXPECT_EQ(again->ShapeCollection().GetCount(), 1);
    EXPECT_EQ(again->GetPalScale().GetDefinition().GetPaletteName(), "Gray");
    EXPECT_EQ(again->GetNotations().GetFieldValue("Building"), "Hall 3");

    // No turn and no notations any more: their files go.
    again->Rotate(TRUE);
    again->GetNotations() = CLegacyNotations();
    again->SetModified(TRUE);
    ASSERT_TRUE(again->Save());
    EXPECT_FALSE(std::filesystem::exists((image.path + kRotationFileSuffix).GetString()));
    EXPECT_FALSE(std::filesystem::exists((image.path + kImageNotesFileSuffix).GetString()));
    CMeasurement::SetPaletteDefaults(nullptr);
}

TEST(MeasurementSave, AFailedWriteNamesTheFileKeepsTheChangesAndLeavesTheOldFileWhole)
{
    SavedImage image;
    {
        CMeasurementPtr m = image.Open();
        m->AddShape(SaveTestSpot(3, 2));
        ASSERT_TRUE(m->Save());
    }
    const CString shapes = image.path + kShapeFileSuffix;
    const std::string before = SaveTestRead(shapes);

    CMeasurementPtr m = image.Open();
    for (int i = 0; i < 200; ++i)
        m->AddShape(SaveTestSpot(i % 8, i % 6));
    // A disk that is full after a few bytes: files may grow no further than that.
    struct FullDisk
    {
        rlimit old{};
        void (*oldHandler)(int) = nullptr;
        FullDisk()
        {
            getrlimit(RLIMIT_FSIZE, &old);
            oldHandler = std::signal(SIGXFSZ, SIG_IGN);
            rlimit small = old;
            small.rlim_cur = 64;
            setrlimit(RLIMIT_FSIZE, &small);
        }
        ~FullDisk()
        {
            setrlimit(RLIMIT_FSIZE, &old);
            std::signal(SIGXFSZ, oldHandler);
        }
    };
    CString error;
    {
        FullDisk full;
        EXPECT_FALSE(m->Save(&error));
    }
    EXPECT_NE(error.Find("IR_0001.irsu.ovshapes"), -1) << error.GetString();
    EXPECT_NE(error.Find("large"), -1) << "the system's reason: " << error.GetString();
    EXPECT_TRUE(m->IsModified());
    EXPECT_EQ(SaveTestRead(shapes), before) << "the old file stays whole";
    for (const auto& entry : std::filesystem::directory_iterator(image.dir.Path()))
        EXPECT_EQ(entry.path().string().find(".ovshapes."), std::string::npos) << "no temporary file is left";

    // A folder entry where the turn goes: that file fails, the shapes written before stay written.
    std::filesystem::create_directories((image.path + kRotationFileSuffix + "/in the way").GetString());
    m->Rotate(FALSE);
    EXPECT_FALSE(m->Save(&error));
    EXPECT_NE(error.Find(".ovrotation"), -1) << error.GetString();
    EXPECT_TRUE(m->IsModified());
    EXPECT_NE(SaveTestRead(shapes), before);

    // The image itself was deleted by another program: nothing is written beside nothing.
    std::filesystem::remove_all((image.path + kRotationFileSuffix).GetString());
    std::filesystem::remove(image.path.GetString());
    std::filesystem::remove(shapes.GetString());
    EXPECT_FALSE(m->Save(&error));
    EXPECT_NE(error.Find("no longer there"), -1) << error.GetString();
    EXPECT_FALSE(std::filesystem::exists(shapes.GetString()));
}

TEST(MeasurementSave, DamagedFilesAreSaidAndWhatReadsWellIsKept)
{
    SavedImage image;
    std::ofstream((image.path + kShapeFileSuffix).GetString()) << "ovshapes 1\n2 1 0 0 Sp1 1 3 2\n9 9 garbage\n";
    std::ofstream((image.path + kRotationFileSuffix).GetString()) << "seven";
    std::ofstream((image.path + kSettingsFileSuffix).GetString()) << "palscale_info {{{";
    test::SaveFuzzSeed("libs/ovlogic/fuzz/corpus/ovsettings", "damaged", "palscale_info {{{");
    CMeasurementPtr m = image.Open();
    EXPECT_EQ(m->ShapeCollection().GetCount(), 1) << "the line that reads";
    EXPECT_NE(m->GetDataWarning().Find("IR_0001.irsu.ovshapes"), -1) << m->GetDataWarning().GetString();
    EXPECT_EQ(m->GetRotation(), 0) << "a turn that is none";
    EXPECT_NE(m->GetDataWarning().Find("IR_0001.irsu.ovrotation"), -1) << m->GetDataWarning().GetString();
    EXPECT_TRUE(m->GetPaletteRecord().empty()) << "a palette that does not read leaves the default";
    EXPECT_NE(m->GetDataWarning().Find("ovsettings"), -1) << m->GetDataWarning().GetString();

    // Saving over the damaged shapes keeps their old text aside, so nothing the user had is lost.
    m->AddShape(SaveTestSpot(1, 1));
    ASSERT_TRUE(m->Save());
    EXPECT_NE(SaveTestRead(image.path + kDamagedShapeFileSuffix).find("9 9 garbage"), std::string::npos);
    const std::vector<CString> files = GetMeasurementFiles(image.path);
    EXPECT_NE(std::find(files.begin(), files.end(), image.path + kDamagedShapeFileSuffix), files.end())
        << "the kept text goes wherever the image goes";
    // What was written whole is no longer said to be damaged; what was not written still is.
    EXPECT_EQ(m->GetDataWarning().Find("IR_0001.irsu.ovshapes"), -1) << m->GetDataWarning().GetString();
    EXPECT_NE(m->GetDataWarning().Find("IR_0001.irsu.ovrotation"), -1) << m->GetDataWarning().GetString();
    m->Rotate(FALSE);
    ASSERT_TRUE(m->Save());
    EXPECT_EQ(m->GetDataWarning().Find("IR_0001.irsu.ovrotation"), -1) << m->GetDataWarning().GetString();
    EXPECT_NE(m->GetDataWarning().Find("ovsettings"), -1) << m->GetDataWarning().GetString();
}

TEST(MeasurementPalScaleFrontEnd, ShowsTheShownImageAndPassesChangesToIt)
{
    SavedImage first, second;
    MeasurementList list;
    CMeasurementPtr a = list.Add(first.path), b = list.Add(second.path);
    a->SetThermo(SaveTestThermo(8, 6));
    b->SetThermo(SaveTestThermo(8, 6));
    b->GetPalScale().GetDefinition().SetPaletteName("Gray", nullptr);
    b->GetPalScale().GetDefinition().SetInverted(1, nullptr);
    b->SetPaletteRecord(CMeasurement::FormatPaletteRecord(b->GetPalScale()), 2);
    b->SetModified(FALSE);

    PalScaleFrontEnd* frontEnd = list.GetPalScaleFrontEnd();
    EXPECT_FALSE(frontEnd->IsEditable()) << "no image shown yet";
    list.SignalShown(b.get(), b.get(), 1);
    EXPECT_TRUE(frontEnd->IsEditable());
    EXPECT_EQ(frontEnd->GetPalScale()->GetDefinition().GetPaletteName(), "Gray");

    // The user's change reaches the image at once and makes it modified; the other image is untouched.
    list.SignalShown(a.get(), a.get(), 0);
    EXPECT_FALSE(frontEnd->GetPalScale()->GetDefinition().IsInverted()) << "nothing of the image shown before stays";
    frontEnd->BeginUserChange();
    frontEnd->GetPalScale()->SetCustomMinMax(282.0, 286.0);
    frontEnd->GetPalScale()->SetRangeType(range_custom);
    frontEnd->EndUserChange(PalScaleFrontEnd::kAspectRange, 0);
    EXPECT_TRUE(a->IsModified());
    EXPECT_FALSE(b->IsModified());
    EXPECT_EQ(a->GetPalScale().GetRangeType(), range_custom);
    double low = 0, high = 0;
    a->GetPalScale().GetRangeMinMax(low, high);
    EXPECT_NEAR(low, 282.0, 1e-6);
    EXPECT_NEAR(high, 286.0, 1e-6);

    // Cancelling the image's changes takes the scale back too.
    a->CancelChanges();
    EXPECT_NE(frontEnd->GetPalScale()->GetRangeType(), range_custom);

    // The shown image leaves the list: nothing to edit.
    list.Remove(first.path);
    EXPECT_FALSE(frontEnd->IsEditable());
}

// An image whose content was never read (the organiser's list, a turn or a palette change made
// without opening it): saving writes what changed and leaves every other file byte for byte.
TEST(MeasurementSave, FilesWhoseContentWasNeverReadAreLeftAsTheyAre)
{
    SavedImage image;
    {
        CMeasurementPtr m = image.Open();
        m->AddShape(SaveTestSpot(3, 2));
        m->GetNotations().SetFieldValue("Room", "A1");
        ASSERT_TRUE(m->Save());
    }
    const std::string shapes = SaveTestRead(image.path + kShapeFileSuffix);
    const std::string notes = SaveTestRead(image.path + kImageNotesFileSuffix);
    ASSERT_FALSE(shapes.empty());
    ASSERT_FALSE(notes.empty());

    struct Change
    {
        const char* what;
        void (*make)(CMeasurement&);
    };
    const Change changes[] = {
        {"a turn", [](CMeasurement& m) { m.Rotate(FALSE); }},
        {"a palette",
         [](CMeasurement& m)
         {
             CMeasurement probe(CString{});
             probe.SetThermo(SaveTestThermo(8, 6));
             probe.GetPalScale().GetDefinition().SetPaletteName("Gray", nullptr);
             m.SetPaletteRecord(CMeasurement::FormatPaletteRecord(probe.GetPalScale()), 2);
         }},
        {"a cancelled spot",
         [](CMeasurement& m)
         {
             m.AddShape(SaveTestSpot(1, 1));
             m.CancelChanges();
             m.Rotate(TRUE);
         }},
    };
    for (const Change& change : changes)
    {
        CMeasurement m(image.path); // listed, never loaded
        change.make(m);
        ASSERT_TRUE(m.IsModified()) << change.what;
        CString error;
        ASSERT_TRUE(m.Save(&error)) << change.what << ": " << error.GetString();
        EXPECT_EQ(SaveTestRead(image.path + kShapeFileSuffix), shapes) << change.what;
        EXPECT_EQ(SaveTestRead(image.path + kImageNotesFileSuffix), notes) << change.what;
    }
    // Opened afterwards, the spot and the notations are there.
    CMeasurementPtr back = image.Open();
    EXPECT_EQ(back->ShapeCollection().GetCount(), 1);
    EXPECT_EQ(back->GetNotations().GetFieldValue("Room"), "A1");

    // Loaded and emptied by the user: then the file goes.
    const std::vector<COvShapePtr> all = back->ShapeCollection().GetShapes();
    back->DeleteShapes(all);
    ASSERT_TRUE(back->Save());
    EXPECT_FALSE(std::filesystem::exists((image.path + kShapeFileSuffix).GetString()));
}

// A damaged shape file of any size is kept aside before a save writes over it, and a later damaged
// one is kept beside the first, never over it.
TEST(MeasurementSave, EveryDamagedShapeFileIsKeptAsideWhateverItsSize)
{
    SavedImage image;
    const CString shapeFile = image.path + kShapeFileSuffix;
    // Over the reading limit: refused whole.
    std::string big = "ovshapes 1\n";
    big.resize(kMaxShapeFileSize + (1u << 20), 'x');
    std::ofstream(shapeFile.GetString(), std::ios::binary) << big;
    {
        CMeasurementPtr m = image.Open();
        EXPECT_NE(m->GetDataWarning().Find("IR_0001.irsu.ovshapes"), -1);
        m->AddShape(SaveTestSpot(1, 1));
        ASSERT_TRUE(m->Save());
    }
    // Compared as a whole: a difference printed would be megabytes long.
    EXPECT_TRUE(SaveTestRead(image.path + kDamagedShapeFileSuffix) == big);

    // A second damaged file (lines that do not read).
    const std::string second = "ovshapes 1\n2 1 0 0 Sp1 1 3 2\nnot a shape\n";
    std::ofstream(shapeFile.GetString(), std::ios::binary) << second;
    {
        CMeasurementPtr m = image.Open();
        ASSERT_EQ(m->ShapeCollection().GetCount(), 1);
        m->AddShape(SaveTestSpot(2, 2));
        ASSERT_TRUE(m->Save());
        // Saved again: nothing more is kept, the file reads well now.
        m->AddShape(SaveTestSpot(3, 3));
        ASSERT_TRUE(m->Save());
    }
    EXPECT_TRUE(SaveTestRead(image.path + kDamagedShapeFileSuffix) == big) << "the first stays";
    EXPECT_EQ(SaveTestRead(image.path + kDamagedShapeFileSuffix + ".2"), second);
    EXPECT_FALSE(std::filesystem::exists((image.path + kDamagedShapeFileSuffix + ".3").GetString()));
    const std::vector<CString> files = GetMeasurementFiles(image.path);
    for (const CString& kept : {image.path + kDamagedShapeFileSuffix, image.path + kDamagedShapeFileSuffix + ".2"})
        EXPECT_NE(std::find(files.begin(), files.end(), kept), files.end()) << kept.GetString();
    bool settings = true;
    EXPECT_TRUE(IsMeasurementDataFileName("a.irsu.ovshapes.damaged.12", settings));
    EXPECT_FALSE(IsMeasurementDataFileName("a.irsu.ovshapes.damaged.", settings));
    EXPECT_FALSE(IsMeasurementDataFileName("a.irsu.ovshapes.damaged.x2", settings));
}
