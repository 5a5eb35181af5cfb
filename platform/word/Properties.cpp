// A document's custom properties (Document.CustomDocumentProperties).

#include "word/DocObject.h"

namespace quarnet::word::detail
{
namespace
{
// Holds the document and a name, not a pointer into the property list, because additions and
// deletions there can move or remove the entries. The entry is looked up afresh on each call.
class PropertyObj : public DocObject
{
public:
    PropertyObj(DocPtr doc, std::string name) : DocObject(std::move(doc)), name_(std::move(name)) {}

protected:
    // Matches the exact spelling, so callers must pass the name as stored in the list. The pointer
    // returned is good until the list next grows or shrinks.
    CustomProperty* Find() const
    {
        for (CustomProperty& p : Model().properties)
            if (p.name == name_)
                return &p;
        return nullptr;
    }
    HRESULT Call(DISPID id, WORD flags, const Args& args, VARIANT* result) override
    {
        // Done ahead of the switch, so even a read or a second PropDelete on a deleted property
        // ends in the error below.
        CustomProperty* p = Find();
        if (p == nullptr)
            Fail("The document property has been deleted.");
        switch (id)
        {
        case PropName:
            return RetText(result, U16(p->name));
        case PropType:
            return RetLong(result, static_cast<long>(p->type));
        case PropDelete:
            // The lambda compares with the object's own name_, as p points into the list being
            // changed and must not be used afterwards.
            std::erase_if(Model().properties, [&](const CustomProperty& q) { return q.name == name_; });
            Changed();
            return S_OK;
        case PropValue:
            if (IsPut(flags))
            {
                // The value is converted to the type the property already has; a put leaves that
                // type as it is. Text goes to p->text, while the other types share p->number.
                const VARIANT* v = args.PutValue();
                if (p->type == PropertyType::String)
                    p->text = U8(Args::ToText(v));
                else if (p->type == PropertyType::Boolean)
                    p->number = Args::ToBool(v) ? 1 : 0;
                else if (p->type == PropertyType::Date)
                {
                    // Converted into a local first, so a value that is no date fails before
                    // p->number is touched and the old date stays.
                    VARIANT d;
                    VariantInit(&d);
                    if (FAILED(VariantChangeType(&d, v, 0, VT_DATE)))
                        Fail("The value is no date.", DISP_E_TYPEMISMATCH);
                    // An automation date is a count of days from 30 December 1899 with the time as
                    // the fraction, so 1.5 is noon on 31 December 1899 and fits the double.
                    p->number = d.date;
                }
                else if (p->type == PropertyType::Number)
                    p->number = Args::ToLong(v);
                else
                    p->number = Args::ToDouble(v);
                Changed();
                return S_OK;
            }
            switch (p->type)
            {
            case PropertyType::String:
                return RetText(result, U16(p->text));
            case PropertyType::Boolean:
                return RetBool(result, p->number != 0);
            case PropertyType::Number:
                return RetLong(result, static_cast<long>(p->number));
            case PropertyType::Date:
                // A caller that does not want the value may pass no result, hence the test before
                // writing.
                if (result)
                {
                    result->vt = VT_DATE;
                    result->date = p->number;
                }
                return S_OK;
            case PropertyType::Float:
                return RetDouble(result, p->number);
            }
        }
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    std::string name_;
};

// The collection behind Count, Item and Add. It hands out PropertyObj objects that share its
// document, and its name lookups ignore case although PropertyObj itself compares exactly.
class PropertiesObj : public DocObject
{
public:
    using DocObject::DocObject;

protected:
    HRESULT Call(DISPID id, WORD, const Args& args, VARIANT* result) override
    {
        auto& props = Model().properties;
        switch (id)
        {
        case PropsCount:
            return RetLong(result, static_cast<long>(props.size()));
        case PropsItem:
        {
            const VARIANT* key = args.At(0);
            if (key == nullptr)
                Fail("Item needs a name or an index.", DISP_E_PARAMNOTOPTIONAL);
            // A string is taken as a name even when it looks like a number: "2" looks for a
            // property called 2, whereas the number 2 picks the second one.
            if (key->vt == VT_BSTR)
            {
                // Both sides are lowered for the comparison, but the new object gets p.name, the
                // stored spelling, since its Find would miss any other.
                const std::u16string name = Lower(Args::ToText(key));
                for (const CustomProperty& p : props)
                    if (Lower(U16(p.name)) == name)
                        return RetObject(result, new PropertyObj(doc_, p.name));
                Fail("Invalid procedure call or argument.", E_INVALIDARG);
            }
            const long index = Args::ToLong(key);
            // Indexes count from 1: with three properties 1 to 3 pass and become 0 to 2 below,
            // while 0 and 4 are refused before the cast to size_t.
            if (index < 1 || index > static_cast<long>(props.size()))
                Fail("Invalid procedure call or argument.", E_INVALIDARG);
            return RetObject(result, new PropertyObj(doc_, props[static_cast<size_t>(index - 1)].name));
        }
        case PropsAdd:
        {
            // Add(Name, LinkToContent, Type, Value, LinkSource)
            const std::string name = U8(args.Text(0));
            const long type = args.Long(2, 4);
            if (name.empty() || name.size() > 255 || type < 1 || type > 5)
                Fail("Invalid procedure call or argument.", E_INVALIDARG);
            // Names differing just in case count as duplicates, because Item would find the first
            // of them and leave the other out of reach by name.
            for (const CustomProperty& p : props)
                if (Lower(U16(p.name)) == Lower(U16(name)))
                    Fail("A document property of this name exists already.", E_INVALIDARG);
            CustomProperty p;
            p.name = name;
            p.type = static_cast<PropertyType>(type);
            // The entry has to be in the list before the value is set, as the new object finds it
            // there by name.
            props.push_back(p);
            PropertyObj* obj = new PropertyObj(doc_, name);
            if (const VARIANT* value = args.At(3))
            {
                DISPPARAMS put{const_cast<VARIANT*>(value), nullptr, 1, 0};
                EXCEPINFO excep{};
                // Setting the value through the property's own put applies the same conversions as
                // a later assignment. Going through Invoke gives a failure as an HRESULT, so the
                // steps below can undo the addition.
                if (FAILED(obj->Invoke(PropValue, IID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, &excep, nullptr)))
                {
                    com::ClearExcepInfo(&excep);
                    obj->Release();
                    // The new entry was appended last, so this takes out just that one and leaves
                    // the list as it was before Add.
                    props.pop_back();
                    Fail("The value does not suit the property's type.", DISP_E_TYPEMISMATCH);
                }
            }
            // Without a value no put has run, so this is where such an addition gets reported.
            Changed();
            return RetObject(result, obj);
        }
        }
        return DISP_E_MEMBERNOTFOUND;
    }
};
} // namespace

IDispatch* NewProperties(const DocPtr& doc)
{
    return new PropertiesObj(doc);
}
} // namespace quarnet::word::detail
