/*
 * Turns QUOTE fields of the document into report fields and fills them from a value set.
 * Inserting, creating, filling and cleaning all end in SetValue, which looks the name up in the
 * value set, then writes code, result, style and lock in that order. The traversal wraps each
 * QUOTE field that carries a name and passes it to an operation, then descends into text frames
 * and groups. The name kept in the field code is what lets a filled field be recognised again
 * later.
 */
#include "ReportField.h"

#include "SkandorAddinApp.h"
#include "WordCalls.h"

#include "com/Bstr.h"
#include "com/ErrorInfo.h"
#include "officebridge/OfficeBridge.h"
#include "skandor_logic/ReportFieldNameBuilder.h"
#include "skandor_logic/ReportFieldValues.h"
#include "word/Word.h"

namespace quarnet
{
namespace
{
using namespace word::dispid;
using wordcall::Arg;

// Raises E_FAIL with the offending name in an error object. When that object cannot be created,
// info stays null and the error is raised without the description.
[[noreturn]] void RaiseBadName(const CString& name)
{
    CString description;
    description.Format("Specified report field name has a bad format. (%s)", name.GetString());
    CComPtr<ICreateErrorInfo> create;
    CComPtr<IErrorInfo> info;
    if (SUCCEEDED(CreateErrorInfo(&create)) && create)
    {
        const std::u16string text = com::Utf8ToUtf16(description.GetString());
        create->SetDescription(const_cast<LPOLESTR>(text.c_str()));
        create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
    }
    HandleComError(E_FAIL, info.Detach());
}

// The name is put between double quotes, so a name abc gives the code QUOTE "abc".
CString QuoteCode(const CString& name)
{
    return CString("QUOTE \"") + name + "\"";
}
} // namespace

// ---------------------------------------------------------------------------------------------

ReportFieldValueSet::ReportFieldValueSet() = default;
ReportFieldValueSet::~ReportFieldValueSet() = default;
ReportFieldValueSet::ReportFieldValueSet(const ReportFieldValueSet&) = default;
ReportFieldValueSet& ReportFieldValueSet::operator=(const ReportFieldValueSet&) = default;

ReportFieldValueSet::ReportFieldValueSet(CReportFieldValueCollection* dataValues,
                                         CReportFieldValueCollection* formulaValues)
    : m_data(dataValues), m_formulas(formulaValues)
{
}

// The name is parsed before the values are looked at, so a badly formed name raises even for an
// empty value set. After that the order decides: no data values gives the name back, then formula
// values, then data values, then "--". Formula values without data values are therefore not
// consulted.
CReportFieldValue ReportFieldValueSet::GetFieldValue(const CString& name) const
{
    int imageIndex = 0;
    CString key;
    CReportFieldIndex index;
    if (!CReportFieldNameBuilder::ParseFieldName(name, imageIndex, key, index))
        RaiseBadName(name);
    if (!m_data)
        return CReportFieldValue(name, name);
    CReportFieldValue value;
    // Formulas are asked first, so a formula result hides a data value with the same image, key
    // and index.
    if (m_formulas && m_formulas->FindFieldValue(imageIndex, key, index.GetValue(), value))
        return value;
    if (m_data->FindFieldValue(imageIndex, key, index.GetValue(), value))
        return value;
    return CReportFieldValue(name, "--");
}

void ReportFieldValueSet::FindFieldValues(int imageIndex, const CString& key,
                                          std::vector<CReportFieldIndexedValue>& values) const
{
    values.clear();
    // The two collections are not merged: once the formula values report a match, the data values
    // are not asked.
    if (m_formulas && m_formulas->FindFieldValues(imageIndex, key, values))
        return;
    if (m_data)
        m_data->FindFieldValues(imageIndex, key, values);
}

// ---------------------------------------------------------------------------------------------

CReportField::CReportField(IDispatch* field, const CString& name) : m_field(field), m_name(name)
{
    CString key;
    CReportFieldIndex index;
    CReportFieldNameBuilder::ParseFieldName(name, m_imageIndex, key, index);
}

bool CReportField::FromWordField(IDispatch* field, CRefcountPtr<CReportField>& reportField)
{
    // The type is tested before result and code are read, so other kinds of field are turned away
    // after a single call.
    if (wordcall::Long(field, FieldType) != kQuoteFieldType)
        return false;
    // A cleaned field shows its own name as its result, which is enough to recognise it. A filled
    // one shows a value such as "--", so the name then has to be taken from the code.
    CString name = wordcall::Text(wordcall::Object(field, FieldResult), RangeText);
    if (!CReportFieldNameBuilder::IsLookLikeFieldName(name))
    {
        const CString code = wordcall::Text(wordcall::Object(field, FieldCode), RangeText);
        if (!CReportFieldNameBuilder::FindFieldName(code, name))
            return false;
    }
    reportField = new CReportField(field, name);
    return true;
}

void CReportField::Insert(IDispatch* range, const CString& name, const ReportFieldValueSet& values,
                          CRefcountPtr<CReportField>& reportField)
{
    CComPtr<IDispatch> fields = wordcall::Object(range, RangeFields);
    // The "()" is only a placeholder text; SetValue below replaces both the code and the result.
    CComPtr<IDispatch> field =
        wordcall::Object(fields, FieldsAdd, {Arg(range), Arg(kQuoteFieldType), Arg("()"), Arg(false)});
    CRefcountPtr<CReportField> made(new CReportField(field, name));
    made->SetValue(name, values);
    reportField = made;
}

void CReportField::Create(IDispatch* field, const CString& name, const ReportFieldValueSet& values,
                          CRefcountPtr<CReportField>& reportField)
{
    // The caller's pointer is set only after SetValue has succeeded, so a failure leaves it
    // unchanged.
    CRefcountPtr<CReportField> made(new CReportField(field, name));
    made->SetValue(name, values);
    reportField = made;
}

void CReportField::CreateWithoutValues(IDispatch* field, const CString& name, CRefcountPtr<CReportField>& reportField)
{
    Create(field, name, ReportFieldValueSet(), reportField);
}

void CReportField::SetValue(const CString& name, const ReportFieldValueSet& values)
{
    const CString code = QuoteCode(name);
    // The lookup comes before the first write because it raises for a name that does not parse.
    const CReportFieldValue value = values.GetFieldValue(name);
    wordcall::Put(wordcall::Object(m_field, FieldCode), RangeText, Arg(code));
    CComPtr<IDispatch> result = wordcall::Object(m_field, FieldResult);
    wordcall::Put(result, RangeText, Arg(value.GetValue()));
    // A value flagged with a style writes its font even when the formula's condition did not hold,
    // so bold or colour from an earlier fill is replaced. A value without the flag leaves the font
    // alone.
    if (value.HasStyle())
    {
        // The result range is asked again: writing its text may have moved its end.
        result = wordcall::Object(m_field, FieldResult);
        CComPtr<IDispatch> font = wordcall::Object(result, RangeFont);
        wordcall::Put(font, FontBold, Arg(value.IsBold()));
        wordcall::Put(font, FontColor, Arg(long(value.GetColor())));
    }
    // The word processor skips locked fields when it updates fields. Unlocked, an update would
    // evaluate the QUOTE code and put the name back in place of the value.
    wordcall::Put(m_field, FieldLocked, Arg(true));
    m_name = name;
    CString key;
    CReportFieldIndex index;
    CReportFieldNameBuilder::ParseFieldName(name, m_imageIndex, key, index);
}

void CReportField::Delete()
{
    wordcall::Method(m_field, FieldDelete);
}

// ---------------------------------------------------------------------------------------------

int CReportFieldFillOperation::Apply(CReportField* field)
{
    // A fill for image 2 passes over a field of image 1 but still returns 1, so the traversal goes
    // on to the remaining fields.
    if (m_imageIndex == -1 || m_imageIndex == field->GetImageIndex())
        field->SetValue(field->GetName(), m_values);
    return 1;
}

int CReportFieldCleanOperation::Apply(CReportField* field)
{
    // An empty value set makes GetFieldValue return the name itself, which becomes the field's
    // text.
    field->SetValue(field->GetName(), ReportFieldValueSet());
    return 1;
}

namespace
{
// Handles the shape's own text first, then calls itself for each member of a group. A zero from
// any level is passed straight up, which ends the whole traversal.
int VisitShape(IDispatch* shape, IReportFieldOperation& operation)
{
    CComPtr<IDispatch> frame = wordcall::Object(shape, ShapeTextFrame);
    if (wordcall::Long(frame, TextFrameHasText) != 0 &&
        ForEachReportField(wordcall::Object(frame, TextFrameTextRange), operation) == 0)
        return 0;
    CComPtr<IDispatch> items;
    // Attach takes over the returned reference without counting it again. A null result means
    // there are no members to descend into, and the visit counts as complete.
    items.Attach(Word::SafeGetGroupItems(shape));
    if (!items)
        return 1;
    const long count = wordcall::Long(items, GroupItemsCount);
    for (long i = 1; i <= count; ++i)
        if (VisitShape(wordcall::Object(items, GroupItemsItem, {Arg(i)}), operation) == 0)
            return 0;
    return 1;
}
} // namespace

int ForEachReportField(IDispatch* range, IReportFieldOperation& operation)
{
    CComPtr<IDispatch> fields = wordcall::Object(range, RangeFields);
    // The count is read again at every step: an operation may add or remove fields.
    for (long i = 1; i <= wordcall::Long(fields, FieldsCount); ++i)
    {
        // Fields that are not report fields are skipped without reaching the operation.
        CRefcountPtr<CReportField> field;
        if (CReportField::FromWordField(wordcall::Object(fields, FieldsItem, {Arg(i)}), field) &&
            operation.Apply(field) == 0)
            return 0;
    }
    CComPtr<IDispatch> shapes;
    shapes.Attach(Word::SafeGetShapeRange(range));
    if (!shapes)
        return 1;
    const long count = wordcall::Long(shapes, ShapesCount);
    for (long i = 1; i <= count; ++i)
        if (VisitShape(wordcall::Object(shapes, ShapesItem, {Arg(i)}), operation) == 0)
            return 0;
    return 1;
}
} // namespace quarnet
