#pragma once
// The current form of notations: the legacy notations of an image (fields and a free text) become
// a schema of named items, which the report field builder turns into report fields.

#include "win/String.h"

#include <vector>

namespace quarnet
{
class CLegacyNotations;

namespace Notation
{
class CNotationSchemaPersistent
{
public:
    struct Item
    {
        CString name;
        CString value;
    };
    const std::vector<Item>& GetItems() const { return m_items; }
    void AddItem(const CString& name, const CString& value) { m_items.push_back({name, value}); }
    const CString& GetText() const { return m_text; }
    void SetText(const CString& text) { m_text = text; }

private:
    std::vector<Item> m_items;
    CString m_text;
};
} // namespace Notation

class CNotationConverter
{
public:
    // The notations in the current form, field by field in their order, with the free text.
    // Notations that no schema can hold (a field without a name, two fields of one name) throw
    // CInvalidArgException.
    static void ConvertThenToNow(const CLegacyNotations& legacy, Notation::CNotationSchemaPersistent& out);
};
} // namespace quarnet
