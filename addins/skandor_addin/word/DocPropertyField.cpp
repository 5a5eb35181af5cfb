/*
 * Turns the code text of a DOCPROPERTY field into a property name and back. FromField and Insert
 * both hand out a handle holding the field and its name; SetPropertyName then rewrites the code
 * through the same quoting that ParseFieldCode undoes.
 */
#include "DocPropertyField.h"

#include "WordCalls.h"

#include "com/ComError.h"
#include "word/Word.h"

namespace quarnet
{
namespace
{
// Keyword, one separator and at least one more character: 11 + 1 + 1.
constexpr int kMinimumCodeLength = 13;
constexpr const char* kKeyword = "DOCPROPERTY";
constexpr int kKeywordLength = 11;
} // namespace

// DOCPROPERTY "_Site" \* MERGEFORMAT gives _Site: the scan starts after the opening quote and
// stops at the closing one, so the switches are dropped. name is written only on success.
bool DocPropertyField::ParseFieldCode(const CString& code, CString& name)
{
    CString text = code;
    text.Trim();
    if (text.GetLength() < kMinimumCodeLength || text.Left(kKeywordLength).CompareNoCase(kKeyword) != 0)
        return false;
    // The keyword and the one character that separates it.
    text = text.Mid(kKeywordLength + 1);
    text.Trim();
    CString raw;
    if (!text.IsEmpty() && text[0] == '"')
    {
        // Up to the first quote no odd run of backslashes escapes; to the end without one.
        bool escaped = false;
        int i = 1;
        for (; i < text.GetLength(); ++i)
        {
            const char c = text[i];
            if (c == '"' && !escaped)
                break;
            // Backslashes cancel in pairs, so a quote after two of them still closes the name.
            escaped = c == '\\' ? !escaped : false;
        }
        raw = text.Mid(1, i - 1);
    }
    else
    {
        const int blank = text.Find(' ');
        raw = blank < 0 ? text : text.Left(blank);
    }
    raw.Replace("\\\\", "\\");
    raw.Replace("\\\"", "\"");
    name = raw;
    return true;
}

bool DocPropertyField::FromField(IDispatch* field, CRefcountPtr<DocPropertyField>& out)
{
    using namespace word::dispid;
    if (wordcall::Long(field, FieldType) != kDocPropertyFieldType)
        return false;
    CString name;
    if (!ParseFieldCode(wordcall::Text(wordcall::Object(field, FieldCode), RangeText), name))
        return false;
    out = new DocPropertyField(field, name);
    return true;
}

CString DocPropertyField::QuoteName(const CString& name)
{
    // Backslashes go first; otherwise those added before quotes would be doubled too.
    CString quoted = name;
    quoted.Replace("\\", "\\\\");
    quoted.Replace("\"", "\\\"");
    return "\"" + quoted + "\"";
}

void DocPropertyField::Insert(IDispatch* range, const CString& name, CRefcountPtr<DocPropertyField>& out)
{
    using namespace word::dispid;
    using wordcall::Arg;
    if (range == nullptr)
        _com_raise_error(E_POINTER);
    CComPtr<IDispatch> field = wordcall::Object(wordcall::Object(range, RangeFields), FieldsAdd,
                                                {Arg(range), Arg(kDocPropertyFieldType), Arg(QuoteName(name)), Arg(true)});
    wordcall::Put(field, FieldLocked, Arg(false));
    out = new DocPropertyField(field, name);
}

void DocPropertyField::SetPropertyName(const CString& name)
{
    using namespace word::dispid;
    using wordcall::Arg;
    if (name == m_name)
        return;
    const CString code = "DOCPROPERTY " + QuoteName(name) + " \\* MERGEFORMAT";
    wordcall::Put(wordcall::Object(m_field, FieldCode), RangeText, Arg(code));
    // Word does not update a locked field, so the lock goes before the update.
    wordcall::Put(m_field, FieldLocked, Arg(false));
    wordcall::Method(m_field, FieldUpdate);
    // Set last: if a call above raises, the old name stays and a retry is not taken for no change.
    m_name = name;
}

void DocPropertyField::Delete()
{
    wordcall::Method(m_field, word::dispid::FieldDelete);
}
} // namespace quarnet
