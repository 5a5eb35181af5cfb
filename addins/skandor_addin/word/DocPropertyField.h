#pragma once
// A field of the document that shows the value of a document property: a DOCPROPERTY field
// (DOCPROPERTY "name" \* MERGEFORMAT). The handle recognises such a field under the selection,
// inserts one, points it to another property and deletes it. Failed calls of the word processor
// raise COM errors.

#include "basalt/RefCount.h"
#include "com/ComPtr.h"
#include "com/Dispatch.h"
#include "win/String.h"

namespace quarnet
{
class DocPropertyField : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // The word processor's DOCPROPERTY field type.
    static constexpr long kDocPropertyFieldType = 85;

    // True (out replaced) when the field is a DOCPROPERTY field whose code names a property; a
    // field of another type is no error.
    static bool FromField(IDispatch* field, CRefcountPtr<DocPropertyField>& out);
    // The property name of a field code (keyword, blank, quoted or plain name); false when the
    // code is no DOCPROPERTY code. An empty name is a name.
    static bool ParseFieldCode(const CString& code, CString& name);

    // Inserts a field for the property at the range (out replaced).
    static void Insert(IDispatch* range, const CString& name, CRefcountPtr<DocPropertyField>& out);
    // The name in double quotes, backslashes doubled and quotes escaped by a backslash.
    static CString QuoteName(const CString& name);

    IDispatch* GetWordField() const { return m_field; }
    // As written in the code (a report document property's stored name keeps its underscore).
    const CString& GetPropertyName() const { return m_name; }
    // Rewrites the code and updates the field; the same name (letter case counts) changes nothing.
    void SetPropertyName(const CString& name);
    void Delete();

private:
    DocPropertyField(IDispatch* field, const CString& name) : m_field(field), m_name(name) {}

    CComPtr<IDispatch> m_field;
    CString m_name;
};
} // namespace quarnet
