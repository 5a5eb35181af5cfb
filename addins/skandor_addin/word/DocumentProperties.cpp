/*
 * Keeps an editable copy of a document's custom properties whose names start with an underscore,
 * and writes it back on request. The constructor builds one typed child for each such office
 * property; adding, removing and moving change the children at once, signal listeners and queue a
 * pending change. Nothing reaches the document until Apply, which either replays the queue and
 * then writes the values, or rebuilds the properties when their order changed. ExportText and
 * ImportText exchange the children's values with a text file, so imported values also need an
 * Apply.
 */
#include "DocumentProperties.h"

#include "PropDateTimeImpl.h"
#include "WordCalls.h"

#include "basalt/TranslatorCSV.h"
#include "com/Bstr.h"
#include "com/ComError.h"
#include "win/RegularFile.h"
#include "word/Word.h"

#include <fstream>
#include <optional>
#include <sstream>

namespace quarnet
{
namespace
{
using wordcall::Arg;
using namespace word::dispid;

// A VARIANT freed when it goes.
struct PropertyVariant
{
    // VariantClear and VariantChangeType both need an initialised target, so the variant starts as
    // VT_EMPTY.
    PropertyVariant() { VariantInit(&v); }
    ~PropertyVariant() { VariantClear(&v); }
    // A copy would share the string or interface pointer and free it twice.
    PropertyVariant(const PropertyVariant&) = delete;
    PropertyVariant& operator=(const PropertyVariant&) = delete;
    VARIANT v;
};

// The value converted to the type; a failing conversion raises its error.
void ConvertPropertyValue(const VARIANT& from, VARTYPE type, PropertyVariant& to)
{
    const HRESULT hr = VariantChangeType(&to.v, &from, 0, type);
    if (FAILED(hr))
        _com_raise_error(hr);
}

CString PropertyText(const VARIANT& value)
{
    // A null BSTR stands for an empty string.
    if (value.vt != VT_BSTR || value.bstrVal == nullptr)
        return CString();
    // The length comes from the BSTR itself, so the text is not cut at an embedded null character.
    const std::string text = com::Utf16ToUtf8(std::u16string(value.bstrVal, SysStringLen(value.bstrVal)));
    return CString(text.c_str(), int(text.size()));
}

long OfficePropertyCount(IDispatch* properties)
{
    return wordcall::Long(properties, PropsCount);
}

CComPtr<IDispatch> OfficeProperty(IDispatch* properties, long index)
{
    return wordcall::Object(properties, PropsItem, {Arg(index)});
}

CComPtr<IDispatch> AddOfficeProperty(IDispatch* properties, const CString& name, long type, const Arg& value)
{
    return wordcall::Object(properties, PropsAdd, {Arg(name), Arg(false), Arg(type), value, Arg::Missing()});
}

// The office type a sub-property is written back with.
long OfficeTypeOf(IProp* prop)
{
    // The order of the tests matters: a date also passes as a double, as OfficeValueOf relies on,
    // so the date test must come before the double test. Whatever matches none of them is written
    // as text.
    if (dynamic_cast<CPropBoolImpl<IPropBool>*>(prop))
        return DocumentProperties::e_TypeBoolean;
    if (dynamic_cast<CPropDateTimeImpl<IPropString>*>(prop))
        return DocumentProperties::e_TypeDate;
    if (dynamic_cast<CPropDoubleImpl<IPropString>*>(prop))
        return DocumentProperties::e_TypeFloat;
    if (dynamic_cast<CPropIntegerImpl<IPropString>*>(prop))
        return DocumentProperties::e_TypeNumber;
    return DocumentProperties::e_TypeString;
}

// The value of a sub-property as the office property takes it.
Arg OfficeValueOf(IProp* prop)
{
    Arg value;
    if (auto* yesNo = dynamic_cast<CPropBoolImpl<IPropBool>*>(prop))
    {
        value.v.vt = VT_BOOL;
        // VARIANT_TRUE is -1, not 1, so the bool is mapped rather than assigned.
        value.v.boolVal = yesNo->GetBool() ? VARIANT_TRUE : VARIANT_FALSE;
    }
    else if (auto* number = dynamic_cast<CPropDoubleImpl<IPropString>*>(prop))
    {
        // Dates and other numbers alike.
        value.v.vt = VT_R8;
        // A date leaves as its plain day number; the type given to AddOfficeProperty, or the type
        // the existing property already has, makes it a date again.
        value.v.dblVal = number->GetDouble();
    }
    else if (auto* integer = dynamic_cast<CPropIntegerImpl<IPropString>*>(prop))
    {
        value.v.vt = VT_INT;
        value.v.intVal = integer->GetInteger();
    }
    else
        return Arg(prop ? prop->GetDisplayValue() : CString());
    return value;
}

// Remembers the first COM error of a run that goes on past it, and raises it at the end.
class FirstPropertyError
{
public:
    // Runs one step and swallows its COM error, so the steps after it still run. Exceptions of
    // other types pass through.
    template <class Step> void Try(Step step)
    {
        try
        {
            step();
        }
        catch (const _com_error& error)
        {
            if (!m_first)
                m_first = error;
        }
    }
    void RaiseIfAny() const
    {
        if (m_first)
            throw *m_first;
    }

private:
    std::optional<_com_error> m_first;
};
} // namespace

bool IsReportPropertyName(const CString& name)
{
    // The leading underscore is what separates the properties handled here from the other custom
    // properties of the document.
    return !name.IsEmpty() && name[0] == '_';
}

CString GetPropertyDisplayName(const CString& storedName)
{
    // A lone underscore is returned as it is, because cutting it would leave an empty name.
    if (IsReportPropertyName(storedName) && storedName.GetLength() > 1)
        return storedName.Mid(1);
    return storedName;
}

CString MakeStoredPropertyName(const CString& typed)
{
    // Applying it twice changes nothing: Site and _Site both give _Site.
    return IsReportPropertyName(typed) ? typed : "_" + typed;
}

CString MakeDefaultPropertyValue(const CString& storedName)
{
    return "[" + GetPropertyDisplayName(storedName) + "]";
}

// Raises E_POINTER without a collection, and any COM error met while reading. Children are added
// directly rather than through AddProperty, so loading queues no pending change and sends no child
// event from here.
DocumentProperties::DocumentProperties(IDispatch* officeProperties)
    : CPropCompositeImpl<IPropComposite>("document_properties", nullptr,
                                         TranslateText("QV001448", "Document Properties"), CString()),
      m_properties(officeProperties)
{
    if (!m_properties)
        _com_raise_error(E_POINTER);
    const long count = OfficePropertyCount(m_properties);
    for (long i = 1; i <= count; ++i)
    {
        CComPtr<IDispatch> property = OfficeProperty(m_properties, i);
        const CString name = wordcall::Text(property, PropName);
        if (IsReportPropertyName(name))
            m_children.emplace_back(CreateSubProp(property, name));
    }
}

DocumentProperties::~DocumentProperties() = default;

int DocumentProperties::GetSubPropCount() const
{
    return static_cast<int>(m_children.size());
}

IProp* DocumentProperties::GetSubProp(int index) const
{
    if (index < 0 || index >= GetSubPropCount())
        return nullptr;
    return m_children[static_cast<size_t>(index)].get();
}

// Reads value and type from the office property and picks the matching child class. The caller
// owns the returned object. A value that cannot be converted to the declared type raises its
// error.
IProp* DocumentProperties::CreateSubProp(IDispatch* documentProperty, const CString& name)
{
    PropertyVariant value;
    wordcall::Invoke(documentProperty, PropValue, DISPATCH_PROPERTYGET, {}, &value.v);
    const long type = wordcall::Long(documentProperty, PropType);
    const CString display = GetPropertyDisplayName(name);
    PropertyVariant converted;
    switch (type)
    {
    case e_TypeNumber:
    {
        ConvertPropertyValue(value.v, VT_INT, converted);
        auto* prop = new CPropIntegerImpl<IPropString>(name, this, display, CString());
        prop->SetInteger(converted.v.intVal, nullptr);
        return prop;
    }
    case e_TypeBoolean:
    {
        auto* prop = new CPropBoolImpl<IPropBool>(name, this, display, CString());
        // A genuine boolean is taken directly; other variants are converted first, which yields
        // VARIANT_TRUE or VARIANT_FALSE.
        if (value.v.vt == VT_BOOL)
            prop->SetBool(value.v.boolVal == VARIANT_TRUE, nullptr);
        else
        {
            ConvertPropertyValue(value.v, VT_BOOL, converted);
            prop->SetBool(converted.v.boolVal == VARIANT_TRUE, nullptr);
        }
        return prop;
    }
    case e_TypeDate:
    {
        // As a double, an automation date is a count of days with the time as the fraction, so .5
        // means noon.
        ConvertPropertyValue(value.v, VT_R8, converted);
        auto* prop = new CPropDateTimeImpl<IPropString>(name, this, display, CString(),
                                                       CPropDateTimeImpl<IPropString>::e_Date);
        prop->SetDouble(converted.v.dblVal, nullptr);
        return prop;
    }
    case e_TypeFloat:
    {
        ConvertPropertyValue(value.v, VT_R8, converted);
        auto* prop = new CPropDoubleImpl<IPropString>(name, this, display, CString());
        prop->SetDouble(converted.v.dblVal, nullptr);
        return prop;
    }
    // Text and every type not listed above become a text child, which OfficeTypeOf later reports
    // as a string.
    default:
    {
        ConvertPropertyValue(value.v, VT_BSTR, converted);
        auto* prop = new CPropStringImpl<IPropString>(name, this, display, CString());
        prop->SetEditValue(PropertyText(converted.v), nullptr);
        return prop;
    }
    }
}

// Returns the index of the new child, or of the existing one when the name is already there; in
// that case nothing is signalled or queued.
int DocumentProperties::AddProperty(const CString& storedName)
{
    const int existing = FindSubPropIndex(storedName);
    if (existing >= 0)
        return existing;
    auto* prop = new CPropStringImpl<IPropString>(storedName, this, GetPropertyDisplayName(storedName), CString());
    prop->SetEditValue(MakeDefaultPropertyValue(storedName), nullptr);
    m_children.emplace_back(prop);
    const int index = GetSubPropCount() - 1;
    // Sent after the child is in the list, so a listener can fetch it by the index.
    Signal(new CPropEventData(CPropEventData::kindChildEvent, nullptr, 1, index));
    m_pending.push_back({e_Added, storedName});
    return index;
}

void DocumentProperties::RemoveProperty(int index)
{
    if (index < 0 || index >= GetSubPropCount())
        return;
    // Sent before the removal, while the index still leads to the child that is going.
    Signal(new CPropEventData(CPropEventData::kindChildRemoving, nullptr, 1, index));
    // Taken out of the list but kept alive to the end of the method, because its tag is still
    // needed for the queue.
    std::unique_ptr<IProp> gone = std::move(m_children[static_cast<size_t>(index)]);
    m_children.erase(m_children.begin() + index);
    m_pending.push_back({e_Deleted, gone->Tag()});
}

bool DocumentProperties::MoveProperty(int index, int step)
{
    // Accepts a single step up or down that stays in the list: with three children, index 2 and
    // step 1 is refused.
    if ((step != -1 && step != 1) || index < 0 || index >= GetSubPropCount() || index + step < 0 ||
        index + step >= GetSubPropCount())
        return false;
    std::swap(m_children[static_cast<size_t>(index)], m_children[static_cast<size_t>(index + step)]);
    Signal(new CPropEventData(CPropEventData::kindChildrenSwapped, nullptr, 1, index));
    // Apply looks at the kind of a move and not at its name; one queued move is enough to choose
    // the rebuild.
    m_pending.push_back({e_Moved, m_children[static_cast<size_t>(index)]->Tag()});
    return true;
}

// Without a move, the adds and deletes are replayed in the order they were made, so a property
// added, removed and added again ends up present. A failing step does not stop the others; the
// first error is raised at the end.
void DocumentProperties::Apply()
{
    for (const PendingChange& change : m_pending)
        if (change.kind == e_Moved)
        {
            Rebuild();
            return;
        }
    FirstPropertyError errors;
    for (const PendingChange& change : m_pending)
    {
        if (change.kind == e_Added)
            errors.Try([&] { AddOfficeProperty(m_properties, change.name, e_TypeString, Arg("")); });
        else if (change.kind == e_Deleted)
            errors.Try([&] { DeleteWordProperty(change.name); });
    }
    m_pending.clear();
    // Properties added above were created empty and get their values here, together with edits to
    // those that existed before.
    for (const auto& child : m_children)
        errors.Try([&] { UpdateWordProperty(child.get()); });
    errors.RaiseIfAny();
}

// Puts the children's order into the document by deleting the underscore properties and adding
// them again one by one in list order. Other custom properties are left in place. Type and value
// come from the children, so nothing has to be read back from the deleted properties.
void DocumentProperties::Rebuild()
{
    FirstPropertyError errors;
    long count = OfficePropertyCount(m_properties);
    for (long i = 1; i <= count;)
    {
        bool deleted = false;
        errors.Try(
            [&]
            {
                CComPtr<IDispatch> property = OfficeProperty(m_properties, i);
                if (IsReportPropertyName(wordcall::Text(property, PropName)))
                {
                    wordcall::Method(property, PropDelete);
                    deleted = true;
                }
            });
        // Deleting shifts the next property into position i, so i advances only when nothing was
        // deleted. With A, _B, _C: A is passed, _B goes at 2, _C moves to 2 and goes as well. A
        // property whose deletion fails is passed over, so the loop still ends.
        if (deleted)
            --count;
        else
            ++i;
    }
    // Each comes back with its own type and value in one step, so a date stays a date.
    for (const auto& child : m_children)
        errors.Try([&] { AddOfficeProperty(m_properties, child->Tag(), OfficeTypeOf(child.get()),
                                           OfficeValueOf(child.get())); });
    errors.RaiseIfAny();
}

void DocumentProperties::WriteValue(IDispatch* documentProperty, IProp* subProperty)
{
    // Sets the value alone; the office property keeps the type it was created with.
    wordcall::Put(documentProperty, PropValue, OfficeValueOf(subProperty));
}

// Finds the property by name without regard to letter case; a name that is not there is no error.
void DocumentProperties::DeleteWordProperty(const CString& name)
{
    const long count = OfficePropertyCount(m_properties);
    for (long i = 1; i <= count; ++i)
    {
        CComPtr<IDispatch> property = OfficeProperty(m_properties, i);
        if (wordcall::Text(property, PropName).CompareNoCase(name) == 0)
        {
            // The loop must end here, since count no longer matches the collection after the
            // deletion.
            wordcall::Method(property, PropDelete);
            return;
        }
    }
}

void DocumentProperties::UpdateWordProperty(IProp* subProperty)
{
    const long count = OfficePropertyCount(m_properties);
    for (long i = 1; i <= count; ++i)
    {
        CComPtr<IDispatch> property = OfficeProperty(m_properties, i);
        // Unlike DeleteWordProperty, this compares letter case too. Without a match nothing is
        // written.
        if (wordcall::Text(property, PropName) == subProperty->Tag())
        {
            WriteValue(property, subProperty);
            return;
        }
    }
}

bool DocumentProperties::ExportText(const CString& path) const
{
    // Binary mode keeps the line ends below exactly as CR LF.
    std::ofstream file(path.GetString(), std::ios::binary | std::ios::trunc);
    if (!file)
        return false;
    // The heading has no equals sign, so ImportText skips it.
    std::string text = "Custom Document Properties\r\n";
    for (const auto& child : m_children)
    {
        // A text property writes its edit text, so a date writes its date text.
        const auto* edited = dynamic_cast<const IPropString*>(child.get());
        const CString value = edited ? edited->GetEditValue() : child->GetDisplayValue();
        text += std::string(child->Tag().GetString()) + " = " + value.GetString() + "\r\n";
    }
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    file.close();
    // Buffered data may be written only on close, so the state is checked afterwards to catch a
    // late failure such as a full disk.
    return !file.fail();
}

// Changes the values of children that already exist; unknown names are skipped and none are added.
// False means that the file could not be opened; a file without a usable line still gives true.
bool DocumentProperties::ImportText(const CString& path)
{
    // Only a regular file is read, and the open never waits (a FIFO named like a text file).
    win::RegularFileStream file(path);
    if (file.OpenError() != 0)
        return false;
    std::string line;
    bool first = true;
    while (std::getline(file, line))
    {
        // Drops a UTF-8 byte order mark, which would otherwise become part of the first name.
        if (first && line.rfind("\xEF\xBB\xBF", 0) == 0)
            line.erase(0, 3);
        first = false;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The first equals sign splits the line, so a value may contain more of them: _Site = A=B
        // gives _Site the value A=B.
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        CString key(line.c_str(), static_cast<int>(equals));
        CString value(line.c_str() + equals + 1, static_cast<int>(line.size() - equals - 1));
        key.Trim();
        value.Trim();
        IProp* prop = FindSubProp(key);
        // Boolean children are left as they are.
        if (prop == nullptr || dynamic_cast<IPropBool*>(prop) != nullptr)
            continue;
        if (auto* edited = dynamic_cast<IPropString*>(prop))
            edited->SetEditValue(value, nullptr);
    }
    return true;
}

// Can be asked before a DocumentProperties is built: a null collection gives false here, while the
// constructor raises. Stops at the first match.
bool DocumentProperties::HasReportProperties(IDispatch* officeProperties)
{
    if (!officeProperties)
        return false;
    const long count = OfficePropertyCount(officeProperties);
    for (long i = 1; i <= count; ++i)
        if (IsReportPropertyName(wordcall::Text(OfficeProperty(officeProperties, i), PropName)))
            return true;
    return false;
}
} // namespace quarnet
