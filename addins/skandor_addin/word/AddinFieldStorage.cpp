/*
 * Keeps serialized objects inside a Word document as ADDIN fields: the name stands between percent
 * signs in the field's code and the XML in the field's data. Reads and deletions go through the
 * same name test, so the code text written on adding must stay in the form that test parses. The
 * table functions apply the same storage to a table's range and also carry a zero-based row, which
 * is not stored but follows from the cell that holds the field.
 */
#include "AddinFieldStorage.h"

#include "WordCalls.h"

#include "basalt/ProgramLogger.h"
#include "skandor_logic/XmlSerializer.h"
#include "word/Word.h"

namespace quarnet::AddinFieldStorage
{
using namespace word::dispid;
using wordcall::Arg;

// Takes the text between the first two percent signs: in "ADDIN %Report%" they stand at 6 and 13,
// so six characters from 7 give "Report". With fewer than two signs the result is empty.
CString RecordNameOfCode(const CString& code)
{
    const int first = code.Find('%');
    if (first < 0)
        return CString();
    const int second = code.Find('%', first + 1);
    if (second < 0)
        return CString();
    return code.Mid(first + 1, second - first - 1);
}

bool IsNamedAddinField(IDispatch* field, const CString& name)
{
    if (wordcall::Long(field, FieldType) != kAddinFieldType)
        return false;
    const CString code = wordcall::Text(wordcall::Object(field, FieldCode), RangeText);
    // A code without both signs also yields an empty name, so it is ruled out here before it could
    // equal an empty name asked for.
    if (code.Find('%') < 0 || code.Find('%', code.Find('%') + 1) < 0)
        return false;
    return RecordNameOfCode(code).CompareNoCase(name) == 0;
}

// Returns the first match in the collection's order, which counts from 1; without a match, field
// is left as it was.
bool FindAddinField(IDispatch* range, const CString& name, CComPtr<IDispatch>& field)
{
    CComPtr<IDispatch> fields = wordcall::Object(range, RangeFields);
    const long count = wordcall::Long(fields, FieldsCount);
    for (long i = 1; i <= count; ++i)
    {
        CComPtr<IDispatch> candidate = wordcall::Object(fields, FieldsItem, {Arg(i)});
        if (IsNamedAddinField(candidate, name))
        {
            field = candidate;
            return true;
        }
    }
    return false;
}

namespace
{
// What could be read of a damaged record is kept (the object holds what came before the fault);
// the fault is logged, so that a report that misses stored data tells why.
void ReadRecord(IDispatch* field, IPersistent& object)
{
    if (!CXmlSerializer::Deserialize(wordcall::Text(field, FieldData), object))
        CProgramLogger("quarnet::AddinFieldStorage::ReadAddinField")
            .LogText(CString("The stored record ") +
                     RecordNameOfCode(wordcall::Text(wordcall::Object(field, FieldCode), RangeText)) +
                     " is damaged; only what came before the damage was read.");
}
} // namespace

// True means that the field was found, not that its record was intact: a damaged one is logged and
// still returns true.
bool FindAndReadAddinField(IDispatch* range, const CString& name, CComPtr<IDispatch>& field, IPersistent& object)
{
    if (!FindAddinField(range, name, field))
        return false;
    ReadRecord(field, object);
    return true;
}

bool ReadAddinField(IDispatch* range, const CString& name, IPersistent& object)
{
    CComPtr<IDispatch> field;
    return FindAndReadAddinField(range, name, field, object);
}

// The name must not contain a percent sign, since "A%B" would be read back as "A".
void AddAddinField(IDispatch* range, const CString& name, const IPersistent& object)
{
    const CString xml = CXmlSerializer::Serialize(object);
    CComPtr<IDispatch> fields = wordcall::Object(range, RangeFields);
    CComPtr<IDispatch> field =
        wordcall::Object(fields, FieldsAdd, {Arg(range), Arg::Missing(), Arg::Missing(), Arg::Missing()});
    wordcall::Put(field, FieldShowCodes, Arg(false));
    CString code;
    code.Format("ADDIN %%%s%%", name.GetString());
    wordcall::Put(wordcall::Object(field, FieldCode), RangeText, Arg(code));
    wordcall::Method(field, FieldUpdate);
    wordcall::Put(field, FieldData, Arg(xml));
}

void DeleteAddinFields(IDispatch* range, const CString& name)
{
    CComPtr<IDispatch> fields = wordcall::Object(range, RangeFields);
    // The count is asked again on each pass because deletions shrink it.
    for (long i = 1; i <= wordcall::Long(fields, FieldsCount);)
    {
        CComPtr<IDispatch> field = wordcall::Object(fields, FieldsItem, {Arg(i)});
        if (IsNamedAddinField(field, name))
            wordcall::Method(field, FieldDelete); // the next field moves to i
        else
            ++i;
    }
}

void DeleteTableAddinFields(IDispatch* table, const CString& name)
{
    DeleteAddinFields(wordcall::Object(table, TableRange), name);
}

bool IsTableOfRecord(IDispatch* table, const CString& name)
{
    // An outer table's range also covers the fields of tables nested in it, so only a table
    // without inner tables counts as the record's own.
    if (wordcall::Long(wordcall::Object(table, TableTables), TablesCount) > 0)
        return false;
    CComPtr<IDispatch> field;
    return FindAddinField(wordcall::Object(table, TableRange), name, field);
}

bool ReadTableAddinField(IDispatch* table, const CString& name, IPersistent& object, long& row)
{
    CComPtr<IDispatch> field;
    if (!FindAddinField(wordcall::Object(table, TableRange), name, field))
        return false;
    ReadRecord(field, object);
    CComPtr<IDispatch> cells = wordcall::Object(wordcall::Object(field, FieldResult), RangeCells);
    CComPtr<IDispatch> cell = wordcall::Object(cells, CellsItem, {Arg(1L)});
    // Word counts rows from 1 and callers from 0: a field in Word's row 3 gives 2. The row is set
    // only when the field is found.
    row = wordcall::Long(cell, CellRowIndex) - 1;
    return true;
}

void WriteTableAddinField(IDispatch* table, const CString& name, const IPersistent& object, long row)
{
    // Removing the earlier fields of this name first leaves the table with one record, so a later
    // read can't meet a stale one.
    DeleteTableAddinFields(table, name);
    CComPtr<IDispatch> cell = wordcall::Object(table, TableCell, {Arg(row + 1), Arg(1L)});
    CComPtr<IDispatch> range = wordcall::Object(cell, CellRange);
    // Collapses to the cell's start; adding a field to an uncollapsed range would replace the
    // cell's text.
    wordcall::Method(range, RangeCollapse, {Arg(1L)});
    AddAddinField(range, name, object);
}
} // namespace quarnet::AddinFieldStorage
