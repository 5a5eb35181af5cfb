// The notations model: differences from a set, the record written into collections and the set
// files of the briefcase, including damaged ones.

#include "ovlogic/LegacyNotations.h"

#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "testsupport/TempRoot.h"
#include "win/Exception.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace quarnet;

namespace
{
// Holds three things the tests count on: a field with a value, a field whose value is empty, and a
// text. The empty "Site" still counts as a field, so a record made from this set reads back with
// two.
CLegacyNotations MakeSet()
{
    CLegacyNotations set;
    set.SetFieldValue("Owner", "Building services");
    set.SetFieldValue("Site", "");
    set.SetValue("Inspect yearly");
    return set;
}

// The notations written as a record and read back from the text.
CLegacyNotations RoundTrip(const CLegacyNotations& notations)
{
    COStreamText out;
    out.BeginRecordOut("Annotations");
    notations.Save(&out);
    CIStreamText in;
    in.OpenFromString(out.GetString(), "notations");
    // The caller takes the record's name off the stream first; Load then reads from inside the
    // record, so BeginRecordIn has to come before it.
    CString name;
    EXPECT_TRUE(in.BeginRecordIn(name));
    EXPECT_EQ(name, "Annotations");
    CLegacyNotations read;
    read.Load(&in);
    return read;
}
} // namespace

TEST(LegacyNotations, SubtractingTheSetLeavesOnlyTheImagesOwnValues)
{
    const CLegacyNotations set = MakeSet();
    CLegacyNotations image(set);
    image.Subtract(set, 0, 0);
    EXPECT_EQ(0, image.GetFieldCount());
    EXPECT_TRUE(image.IsEmpty());

    // Of the three fields, "Owner" equals the set's and goes, "Site" differs from the set's empty
    // value and stays, and "Camera" is not in the set and stays, which leaves two.
    CLegacyNotations edited(set);
    edited.SetFieldValue("Site", "Roof east");
    edited.SetFieldValue("Camera", "T640");
    edited.Subtract(set, 0, 0);
    ASSERT_EQ(2, edited.GetFieldCount());
    EXPECT_EQ(edited.GetFieldValue("Site"), "Roof east");
    EXPECT_EQ(edited.GetFieldValue("Camera"), "T640");
    EXPECT_EQ(edited.GetValue(), "") << "the set's text is not the image's own";
    EXPECT_FALSE(edited.IsEmpty());
}

TEST(LegacyNotations, EditsMarkTheNotationsChangedOnlyWhenAValueDiffers)
{
    CLegacyNotations n = MakeSet();
    // Cleared after the set is built, so that the flag tells only of the edits below; writing the
    // same field value and the same text must leave it clear.
    n.SetChanged(false);
    n.SetFieldValue("Owner", "Building services");
    n.SetValue("Inspect yearly");
    EXPECT_FALSE(n.IsChanged());
    n.SetFieldValue("Owner", "Facilities");
    EXPECT_TRUE(n.IsChanged());
}

TEST(LegacyNotations, TheRecordKeepsFieldsTextAndReadOnlyStateAndReadsOlderTextOnlyRecords)
{
    CLegacyNotations n = MakeSet();
    n.SetValueReadOnly(true);
    const CLegacyNotations read = RoundTrip(n);
    ASSERT_EQ(2, read.GetFieldCount());
    EXPECT_EQ(read.GetField(0).name, "Owner");
    EXPECT_EQ(read.GetField(0).value, "Building services");
    EXPECT_EQ(read.GetField(1).name, "Site");
    EXPECT_EQ(read.GetValue(), "Inspect yearly");
    EXPECT_TRUE(read.IsValueReadOnly());

    // Older collections wrote the text alone; unknown records and nameless fields are skipped.
    CIStreamText in;
    in.OpenFromString("Annotations { text string {Crack at the window} colour int {3} field { value string {x} } }", "old");
    CString name;
    ASSERT_TRUE(in.BeginRecordIn(name));
    CLegacyNotations old;
    old.Load(&in);
    EXPECT_EQ(old.GetValue(), "Crack at the window");
    EXPECT_EQ(0, old.GetFieldCount());
}

TEST(LegacyNotations, AMalformedRecordThrowsTheStreamErrorAndLeavesTheNotationsAsTheyWere)
{
    CLegacyNotations n = MakeSet();
    CIStreamText in;
    // The text ends inside the string, but the record's name and opening brace are whole, so
    // BeginRecordIn succeeds and the error comes up only in Load.
    in.OpenFromString("Annotations { text string {cut", "damaged");
    CString name;
    ASSERT_TRUE(in.BeginRecordIn(name));
    bool threw = false;
    try
    {
        n.Load(&in);
    }
    catch (CException* e)
    {
        threw = true;
        // The exception is thrown as a pointer, so whoever catches it must release it with Delete.
        e->Delete();
    }
    EXPECT_TRUE(threw);
    EXPECT_EQ(n.GetFieldValue("Owner"), "Building services");
    EXPECT_EQ(n.GetValue(), "Inspect yearly");
}

TEST(LegacyNotations, SetFilesRoundTripAndDamagedOrForeignFilesDoNotLoad)
{
    test::ScopedQuarnetRoot root;
    const std::filesystem::path folder = root.Path();
    const CString file = (folder / "Roofs.ovnotations").string().c_str();
    ASSERT_TRUE(MakeSet().SaveFile(file));
    CLegacyNotations read;
    ASSERT_TRUE(read.LoadFile(file));
    EXPECT_EQ(read.GetFieldValue("Owner"), "Building services");
    EXPECT_EQ(read.GetValue(), "Inspect yearly");

    // One file is cut after a field's name was already given, one is well formed but has another
    // record name, and one is not text at all. The texts are written as C strings, so a zero byte
    // in a case would end it there.
    const struct
    {
        const char* name;
        const char* text;
    } bad[] = {
        {"cut.ovnotations", "ovnotations { field { name string {Owner} value string {x"},
        {"foreign.ovnotations", "palscale_info { min int {3} }"},
        {"binary.ovnotations", "\x01\x02\xff\xfe"},
    };
    for (const auto& b : bad)
    {
        const std::filesystem::path path = folder / b.name;
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before LoadFile opens the file.
        std::ofstream(path, std::ios::binary) << b.text;
        // Made anew for each file, so that one case cannot affect the next. The cut file also
        // names "Owner", so finding the old value afterwards shows that nothing half read was
        // taken over.
        CLegacyNotations n = MakeSet();
        EXPECT_FALSE(n.LoadFile(path.string().c_str())) << b.name;
        EXPECT_EQ(n.GetFieldValue("Owner"), "Building services") << b.name;
    }
    CLegacyNotations missing;
    EXPECT_FALSE(missing.LoadFile((folder / "none.ovnotations").string().c_str()));
}
