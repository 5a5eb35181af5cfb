#pragma once
// Report field names: the text by which a report field names its value. A name carries the image
// of the frame the value comes from, the field's key in the field scheme and the field index (which
// spot, line or area). Its text form is "[image:KEY]" for an image-wide field and
// "[image:KEY:kN]" otherwise, k naming the index kind (o object, s spot, x extreme spot) and N its
// number; image is -1 for values that belong to the whole frame (formulas). Only this canonical
// form parses, so a name parsed and rebuilt is the same text.

#include "skandor_logic/ReportFieldScheme.h"
#include "win/String.h"

namespace quarnet
{
// A field index: what it counts and which one.
class CReportFieldIndex
{
public:
    CReportFieldIndex() = default;
    CReportFieldIndex(e_ReportFieldIndexType type, int value) : m_type(type), m_value(value) {}

    e_ReportFieldIndexType GetType() const { return m_type; }
    // Changing to an image-wide index makes the value 0.
    void SetType(e_ReportFieldIndexType type);
    int GetValue() const { return m_value; }
    void SetValue(int value) { m_value = value; }

    // "" for an image-wide index, else the kind's letter and the number ("s2").
    CString GetValueString() const;
    // False (index unchanged) for a text that is no canonical index.
    bool ParseValueString(const CString& text);
    bool operator==(const CReportFieldIndex&) const = default;

private:
    e_ReportFieldIndexType m_type = e_ReportFieldIndexImage;
    int m_value = 0;
};

class CReportFieldNameBuilder
{
public:
    // False (outs unchanged) when the name is not in the canonical form.
    static bool ParseFieldName(const CString& name, int& imageIndex, CString& key, CReportFieldIndex& index);
    // Whether the whole text is a field name.
    static bool IsLookLikeFieldName(const CString& text);
    // The first field name inside the text; false (name unchanged) when it holds none.
    static bool FindFieldName(const CString& text, CString& name);
    // The name of a field; an empty key, or one with a character a name cannot hold ('[', ']',
    // ':', '"' or a control character), or a negative index number gives the empty text.
    static CString CreateFieldName(int imageIndex, const CString& key, const CReportFieldIndex& index);
    // The name of a field chosen in a dialog: a field whose values belong to the whole frame
    // (needsIrIndex false) is named with the image -1 whatever image the dialog shows.
    static CString CreateFieldName(bool needsIrIndex, int imageIndex, const CString& key,
                                   const CReportFieldIndex& index);
};
} // namespace quarnet
