#pragma once
// Report fields: the places of a report where one measured or computed value is printed. In the
// document a report field is a locked QUOTE field whose code names the field (QUOTE "name") and
// whose result shows the value; only the add-in writes the result. The value set answers the value
// of a name from a frame's data values and its formula values; the traversal visits every report
// field of a range, those in text boxes and grouped drawings included.

#include "basalt/RefCount.h"
#include "com/ComPtr.h"
#include "com/Dispatch.h"
#include "win/String.h"

#include <vector>

namespace quarnet
{
class CReportFieldIndexedValue;
class CReportFieldValue;
class CReportFieldValueCollection;

// The values report fields show: a frame's data values and the formula values computed from them;
// either may be absent.
class ReportFieldValueSet
{
public:
    ReportFieldValueSet();
    ReportFieldValueSet(CReportFieldValueCollection* dataValues, CReportFieldValueCollection* formulaValues);
    ~ReportFieldValueSet();
    ReportFieldValueSet(const ReportFieldValueSet&);
    ReportFieldValueSet& operator=(const ReportFieldValueSet&);

    CReportFieldValueCollection* GetDataValues() const { return m_data; }
    CReportFieldValueCollection* GetFormulaValues() const { return m_formulas; }

    // The value of a field name: the name itself without data values, the formula value or else
    // the data value of its image, key and index, "--" when neither knows it. A name that does not
    // parse raises E_FAIL "Specified report field name has a bad format. (name)".
    CReportFieldValue GetFieldValue(const CString& name) const;
    // The formula values' entries of the field when there are any, else the data values'.
    void FindFieldValues(int imageIndex, const CString& key, std::vector<CReportFieldIndexedValue>& values) const;

private:
    CRefcountPtr<CReportFieldValueCollection> m_data;
    CRefcountPtr<CReportFieldValueCollection> m_formulas;
};

class CReportField : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // The word processor's QUOTE field type.
    static constexpr long kQuoteFieldType = 35;

    // Whether the field is a report field: a QUOTE field whose result is a field name, or whose
    // code holds one. Never fails for a field of another type.
    static bool FromWordField(IDispatch* field, CRefcountPtr<CReportField>& reportField);
    // A new report field in place of the range, showing the name's value.
    static void Insert(IDispatch* range, const CString& name, const ReportFieldValueSet& values,
                       CRefcountPtr<CReportField>& reportField);
    // An existing field made a report field of the name, showing its value (or its name).
    static void Create(IDispatch* field, const CString& name, const ReportFieldValueSet& values,
                       CRefcountPtr<CReportField>& reportField);
    static void CreateWithoutValues(IDispatch* field, const CString& name, CRefcountPtr<CReportField>& reportField);

    IDispatch* GetWordField() const { return m_field; }
    const CString& GetName() const { return m_name; }
    int GetImageIndex() const { return m_imageIndex; }

    // Writes the code and the value's text (and style) and locks the field. A name in a bad format
    // raises before the field is touched.
    void SetValue(const CString& name, const ReportFieldValueSet& values);
    void Delete();

private:
    CReportField(IDispatch* field, const CString& name);

    CComPtr<IDispatch> m_field;
    CString m_name;
    int m_imageIndex = 0;
};

// What ForEachReportField does with each report field: nonzero goes on, zero stops.
class IReportFieldOperation
{
public:
    virtual ~IReportFieldOperation() = default;
    virtual int Apply(CReportField* field) = 0;
};

// Sets the value of the fields of one image (every field for -1).
class CReportFieldFillOperation : public IReportFieldOperation
{
public:
    CReportFieldFillOperation(int imageIndex, const ReportFieldValueSet& values)
        : m_imageIndex(imageIndex), m_values(values)
    {
    }
    int Apply(CReportField* field) override;

private:
    int m_imageIndex;
    ReportFieldValueSet m_values;
};

// Makes every field show its own name again, as in a template.
class CReportFieldCleanOperation : public IReportFieldOperation
{
public:
    int Apply(CReportField* field) override;
};

// Visits the report fields of the range's text, then those in the text frames and groups of its
// floating shapes, depth first. 1 when it ran to its end, 0 when an operation stopped it.
int ForEachReportField(IDispatch* range, IReportFieldOperation& operation);
} // namespace quarnet
