// The add-in's records inside real documents of the word processor: found by name without regard
// to case, never in fields of another type, all copies deleted, and table records placed in and
// read from the right row.
#include "skandor_addin/word/AddinFieldStorage.h"
#include "skandor_addin/word/WordCalls.h"

#include "basalt/Persistent.h"
#include "basalt/Stream.h"
#include "com/Activation.h"
#include "com/ComError.h"
#include "com/DispatchProxy.h"
#include "word/Word.h"

#include <gtest/gtest.h>

namespace quarnet
{
namespace
{
using namespace word::dispid;
using wordcall::Arg;
namespace AFS = AddinFieldStorage;

// The smallest useful payload for a record: one text under one key. Its persist ID matters to the
// tests, because data recorded under another class name must not be loaded into it. Tests preset
// the text to "default" to see whether a read touched the object.
class Note : public IPersistentStaticImpl<IPersistent>
{
public:
    CString GetPersistID() const override { return "addin_test_note"; }
    void SaveImpl(IOStream* s) const override
    {
        s->BeginRecordOut("text");
        s->WriteStr(text.GetString());
    }
    int LoadImpl(IIStream* s, const CString& record) override
    {
        if (record != "text")
            return 0;
        text = s->ReadStr();
        return 1;
    }
    int IsComposite() const override { return 1; }
    CString text;
};

// A new empty document of the word processor, closed again afterwards.
class Document
{
public:
    Document()
    {
        // An ASSERT macro returns from the function and cannot be used in a constructor, so a
        // failure here is recorded and the constructor goes on.
        EXPECT_EQ(word::GetApplication(&application), S_OK);
        doc = wordcall::Object(wordcall::Object(application, AppDocuments), DocsAdd);
    }
    // Quits while the document pointer is still held, as members are released after the
    // destructor's body. The call's result is dropped, so a failed quit does not change the
    // outcome of a test.
    ~Document() { com::InvokeByDispid(application, AppQuit, DISPATCH_METHOD, nullptr, 0, nullptr); }
    CComPtr<IDispatch> Content() { return wordcall::Object(doc, DocContent); }
    // A range at the document's end.
    CComPtr<IDispatch> End()
    {
        // Content is fetched anew on each call, so the range takes in what earlier calls added,
        // and successive fields land one after the other.
        CComPtr<IDispatch> range = Content();
        wordcall::Method(range, RangeCollapse, {Arg(0L)});
        return range;
    }
    // A field of the type with that code at the end.
    void AddField(long type, const char* code)
    {
        CComPtr<IDispatch> fields = wordcall::Object(Content(), RangeFields);
        wordcall::Method(fields, FieldsAdd, {Arg(End().p), Arg(type), Arg(code), Arg::Missing()});
    }
    long FieldCount() { return wordcall::Long(wordcall::Object(Content(), RangeFields), FieldsCount); }

    CComPtr<IDispatch> application;
    CComPtr<IDispatch> doc;
};

TEST(AddinFieldStorage, RecordNamesComeFromBetweenTheFirstTwoPercentSigns)
{
    struct Case
    {
        const char* code;
        const char* name;
    };
    // The name ends at the second percent sign, so "%a%b%" gives "a" and the rest is ignored. A
    // single sign, none at all, or two with nothing between them give an empty name.
    for (const Case& c : {Case{"ADDIN %REPORT_DOCUMENT%", "REPORT_DOCUMENT"}, Case{" ADDIN %a%b% ", "a"},
                          Case{"ADDIN %NOTATIONS_TABLE", ""}, Case{"ADDIN", ""}, Case{"ADDIN %%", ""}})
        EXPECT_EQ(AFS::RecordNameOfCode(c.code), CString(c.name)) << c.code;
}

TEST(AddinFieldStorage, RecordsAreFoundByNameIgnoringCaseAndOnlyInAddinFields)
{
    Document d;
    d.AddField(35, "\"%REPORT_DOCUMENT%\""); // a QUOTE field naming the record
    d.AddField(81, "%NOTATIONS_TABLE");      // one percent sign: no name
    CComPtr<IDispatch> found;
    EXPECT_FALSE(AFS::FindAddinField(d.Content(), "REPORT_DOCUMENT", found));
    EXPECT_FALSE(AFS::FindAddinField(d.Content(), "NOTATIONS_TABLE", found));
    // The field with one percent sign has an empty name, so a search that merely compared names
    // would match it here. An empty name must find nothing.
    EXPECT_FALSE(AFS::FindAddinField(d.Content(), "", found));
    EXPECT_FALSE(found);

    Note written;
    // Umlauts, angle brackets, an ampersand and quotes would come back changed if the data were
    // not escaped and encoded properly on its way through the field.
    written.text = "Grüße, <tags> & \"quotes\"";
    AFS::AddAddinField(d.End(), "report_document", written);
    Note read;
    ASSERT_TRUE(AFS::ReadAddinField(d.Content(), "REPORT_DOCUMENT", read));
    EXPECT_EQ(read.text, written.text);
    ASSERT_TRUE(AFS::FindAddinField(d.Content(), "Report_Document", found));
    EXPECT_EQ(wordcall::Long(found, FieldType), AFS::kAddinFieldType);
    // The code keeps the name in the case it was written with, although the searches above used
    // other spellings. Blanks around the code do not matter, hence the trimming.
    EXPECT_EQ(wordcall::Text(wordcall::Object(found, FieldCode), RangeText).Trim(), CString("ADDIN %report_document%"));

    Note untouched;
    untouched.text = "default";
    EXPECT_FALSE(AFS::ReadAddinField(d.Content(), "SUMMARY_TABLE", untouched));
    EXPECT_EQ(untouched.text, CString("default"));
}

TEST(AddinFieldStorage, DeletingRemovesEveryFieldOfTheNameAndNothingElse)
{
    Document d;
    Note note;
    d.AddField(35, "\"before\"");
    // Several copies are needed to catch a deletion loop that skips fields: once the first is
    // removed, the next one moves into its place.
    for (int i = 0; i < 3; ++i)
        AFS::AddAddinField(d.End(), "REPORT_TABLE", note);
    AFS::AddAddinField(d.End(), "SUMMARY_TABLE", note);
    // One QUOTE field, three report table records and one summary table record make five; deleting
    // the three must leave two.
    ASSERT_EQ(d.FieldCount(), 5);
    AFS::DeleteAddinFields(d.Content(), "report_table");
    EXPECT_EQ(d.FieldCount(), 2);
    CComPtr<IDispatch> found;
    EXPECT_FALSE(AFS::FindAddinField(d.Content(), "REPORT_TABLE", found));
    EXPECT_TRUE(AFS::FindAddinField(d.Content(), "SUMMARY_TABLE", found));
}

TEST(AddinFieldStorage, TableRecordsSitInTheFirstCellOfTheirRow)
{
    Document d;
    CComPtr<IDispatch> tables = wordcall::Object(d.doc, DocTables);
    // Four rows and two columns, so both rows written below exist.
    CComPtr<IDispatch> table = wordcall::Object(tables, TablesAdd, {Arg(d.End().p), Arg(4L), Arg(2L)});
    Note note;
    note.text = "rows";
    long row = -1;
    Note read;
    EXPECT_FALSE(AFS::ReadTableAddinField(table, "NOTATIONS_TABLE", read, row));
    // A failed read must leave the row as the caller set it.
    EXPECT_EQ(row, -1);

    // The second pass writes to row 2 while the record from row 0 is still there, so writing has
    // to replace the old record wherever it sits.
    for (long written : {0L, 2L})
    {
        AFS::WriteTableAddinField(table, "NOTATIONS_TABLE", note, written);
        ASSERT_TRUE(AFS::ReadTableAddinField(table, "NOTATIONS_TABLE", read, row));
        EXPECT_EQ(row, written);
        EXPECT_EQ(read.text, CString("rows"));
        // Counts the fields of the whole table, not of one row; a leftover from the first pass
        // would make it 2.
        EXPECT_EQ(wordcall::Long(wordcall::Object(wordcall::Object(table, TableRange), RangeFields), FieldsCount), 1)
            << "the record of the earlier row is gone";
    }
    AFS::DeleteTableAddinFields(table, "NOTATIONS_TABLE");
    EXPECT_FALSE(AFS::ReadTableAddinField(table, "NOTATIONS_TABLE", read, row));
}

TEST(AddinFieldStorage, DataThatIsNoRecordOfTheClassIsFoundButLeavesTheObjectAlone)
{
    Document d;
    d.AddField(81, "%REPORT_DOCUMENT%");
    CComPtr<IDispatch> field;
    ASSERT_TRUE(AFS::FindAddinField(d.Content(), "REPORT_DOCUMENT", field));
    // The first text cannot be parsed at all; the second is well formed but names a class other
    // than Note's persist ID.
    for (const char* data : {"no xml at all", "<skandor><record name=\"other_class\"><composite/></record></skandor>"})
    {
        wordcall::Put(field, FieldData, Arg(data));
        Note note;
        note.text = "default";
        // True means that the field exists, not that its data was read, so a caller relying on the
        // object's contents has to set defaults beforehand.
        EXPECT_TRUE(AFS::ReadAddinField(d.Content(), "REPORT_DOCUMENT", note)) << data;
        EXPECT_EQ(note.text, CString("default")) << data;
    }
}

TEST(AddinFieldStorage, FailedWordCallsRaiseComErrors)
{
    EXPECT_THROW(AFS::DeleteAddinFields(nullptr, "X"), _com_error);
    CComPtr<IDispatch> field;
    // A search that cannot run throws instead of returning false, so a caller does not mistake the
    // failure for a missing record.
    EXPECT_THROW(AFS::FindAddinField(nullptr, "X", field), _com_error);
}
} // namespace
} // namespace quarnet
