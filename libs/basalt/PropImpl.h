#pragma once
// The property classes the system's property trees are built from: plain text, numbers with a
// range and a precision, a choice from a list, composites and custom properties.

#include "basalt/Prop.h"

#include <cstdlib>
#include <vector>

namespace quarnet
{

// What the property templates share that does not depend on their interface.
class CPropImplBase
{
public:
    // The value with the given number of decimals and the user's decimal separator.
    static CString FormatUserNumber(double value, int decimals);
    // The significant digits a text stream keeps for a value shown with `precision` decimals:
    // the digits of the integer part (at least one) plus the precision plus 2.
    static int SignificantDigits(double value, int precision);
    // Splits at every ";", keeping empty items between separators and before the first, but
    // adding none after a final one.
    static std::vector<CString> SplitItems(const CString& text);
    // Trimmed text wholly read as a number (the user's format, then the classic one).
    static bool ParseNumber(const CString& text, double* value);

protected:
    ~CPropImplBase() = default;
};

// Base of every property. I is the interface the property implements (IPropString ...).
template <class I> class CPropImpl : public IPersistentStaticImpl<I>, public CPropImplBase
{
public:
    CPropImpl(const CString& tag, IPropComposite* parent, const CString& displayName, const CString& description)
        : m_tag(tag), m_displayName(displayName), m_description(description), m_parent(parent), m_events(this)
    {
    }
    // The event source refers to this object, so properties are not copied.
    CPropImpl(const CPropImpl&) = delete;
    CPropImpl& operator=(const CPropImpl&) = delete;

    // Persistence: one record named by the tag holding the value SaveImpl writes.
    CString GetPersistID() const override { return Tag(); }
    int IsComposite() const override { return 0; }

    CString Tag() const override { return m_tag; }
    IPropComposite* GetPropParent() const override { return m_parent; }
    void SetPropParent(IPropComposite* parent) override { m_parent = parent; }
    CString GetDisplayName() const override { return m_displayName; }
    CString GetDisplayName2() const override { return GetDisplayName(); }
    CString GetDescription() const override { return m_description; }

    void SetReadOnly(int readOnly, void* param) override
    {
        m_readOnly = readOnly;
        Signal(new CPropEventData(CPropEventData::kindReadOnlyChanged, param, 1));
    }
    int IsReadOnly() const override { return m_readOnly; }
    void SetVisible(int visible, void* param) override
    {
        m_visible = visible;
        Signal(new CPropEventData(CPropEventData::kindVisibilityChanged, param, 1));
    }
    int IsVisible() const override { return m_visible; }

    int IsDirty() const override { return m_dirty; }
    void SetDirty(int dirty) override { m_dirty = dirty; }

    void AddSink(IPropSink* sink) override { m_events.AddSink(sink); }
    void RemoveSink(IPropSink* sink) override { m_events.RemoveSink(sink); }
    int SetSilent(int silent) override { return m_events.SetSilent(silent); }
    // The parent hears of the event first (and passes it up), then the property's own sinks;
    // the record is released afterwards.
    void Signal(CPropEventData* data) override
    {
        if (m_parent)
            m_parent->OnSubPropEvent(this, data);
        m_events.Signal(data);
    }

protected:
    void SignalValueChanged(void* param) { Signal(new CPropEventData(CPropEventData::kindValueChanged, param, 1)); }

    CString m_tag;
    CString m_displayName;
    CString m_description;
    IPropComposite* m_parent;
    int m_readOnly = 0;
    int m_dirty = 0;
    int m_visible = 1;
    CEventSource2Impl<IProp, CPropEventData> m_events;
};

// A plain text.
template <class I = IPropString> class CPropStringImpl : public CPropImpl<I>
{
public:
    using CPropImpl<I>::CPropImpl;

    int SetEditValue(const CString& text, void* param) override
    {
        m_value = text;
        this->SignalValueChanged(param);
        return 1;
    }
    CString GetEditValue() const override { return m_value; }
    CString GetDisplayValue() const override { return m_value; }
    int IsNumber() const override { return 0; }

    void SaveImpl(IOStream* stream) const override { stream->WriteStr(m_value); }
    // Loading signals like an edit, with a null event parameter.
    int LoadImpl(IIStream* stream, const CString& /*name*/) override
    {
        SetEditValue(stream->ReadStr(), nullptr);
        return 1;
    }

    void TypeReaction(IPropCallback* callback, IVarParam* param) override { callback->OnPropString(this, param); }

protected:
    CString m_value;
};

// A number shown with a fixed number of decimals, optionally limited to [minimum, maximum]
// (no range while minimum >= maximum). The owning class sets range and precision.
template <class I = IPropString> class CPropDoubleImpl : public CPropStringImpl<I>
{
public:
    using CPropStringImpl<I>::CPropStringImpl;

    // 0 and no change for a value outside the range; otherwise stores it and signals (also
    // when it did not change).
    int SetDouble(double value, void* param)
    {
        if (m_minimum < m_maximum && (value < m_minimum || value > m_maximum))
            return 0;
        m_number = value;
        this->SignalValueChanged(param);
        return 1;
    }
    double GetDouble() const { return m_number; }

    // Accepts a trimmed text that is wholly a number, in the user's format or the classic one.
    int SetEditValue(const CString& text, void* param) override
    {
        double value = 0;
        if (!CPropImplBase::ParseNumber(text, &value))
            return 0;
        return SetDouble(value, param);
    }
    CString GetEditValue() const override { return CPropImplBase::FormatUserNumber(m_number, m_precision); }
    CString GetDisplayValue() const override { return GetEditValue(); }
    int IsNumber() const override { return 1; }

    void SaveImpl(IOStream* stream) const override
    {
        stream->WriteValue(IStream::e_Double, &m_number, CPropImplBase::SignificantDigits(m_number, m_precision), 0);
    }
    // A stored value outside the current range is ignored.
    int LoadImpl(IIStream* stream, const CString& /*name*/) override
    {
        SetDouble(stream->ReadDbl(), nullptr);
        return 1;
    }

protected:
    double m_number = 0.0;
    double m_minimum = 1.0;
    double m_maximum = 0.0;
    int m_precision = 2;
};

// A whole number, optionally limited to [minimum, maximum] (no limits while minimum > maximum).
template <class I = IPropString> class CPropIntegerImpl : public CPropStringImpl<I>
{
public:
    using CPropStringImpl<I>::CPropStringImpl;

    int GetInteger() const { return m_integer; }
    // 0 and no change for a value outside the limits; otherwise stores it and signals (also when
    // it did not change).
    int SetInteger(int value, void* sender)
    {
        if (m_intMinimum < m_intMaximum && (value < m_intMinimum || value > m_intMaximum))
            return 0;
        m_integer = value;
        this->SignalValueChanged(sender);
        return 1;
    }
    int IsNumber() const override { return 1; }

    CString GetDisplayValue() const override;
    CString GetEditValue() const override;
    // A trimmed text that is wholly a base-10 integer.
    int SetEditValue(const CString& text, void* sender) override;

    void SaveImpl(IOStream* stream) const override { stream->WriteInt(m_integer); }
    int LoadImpl(IIStream* stream, const CString& /*name*/) override
    {
        SetInteger(stream->ReadInt(), nullptr);
        return 1;
    }

    // Limits as SetMinMax of the number properties: the value is pulled to the nearer limit.
    void SetIntegerRange(int minimum, int maximum);

protected:
    // Reads a base-10 integer that fills the whole text (leading blanks and a sign allowed; an
    // empty text is 0); false when characters are left over or it does not fit.
    static bool ParseWholeInteger(const CString& text, int* value);

    int m_integer = 0;
    int m_intMinimum = 1;
    int m_intMaximum = 0;
};

// A yes/no value, edited as "1" or "0" (also "true" or "false", in any case).
template <class I = IPropBool> class CPropBoolImpl : public CPropStringImpl<I>
{
public:
    using CPropStringImpl<I>::CPropStringImpl;

    int GetBool() const override { return m_bool; }
    // Stores 1 for any non-zero value and signals (also when it did not change).
    int SetBool(int value, void* param) override
    {
        m_bool = value ? 1 : 0;
        this->SignalValueChanged(param);
        return 1;
    }

    CString GetEditValue() const override { return m_bool ? CString("1") : CString("0"); }
    CString GetDisplayValue() const override { return GetEditValue(); }
    // 0 and no change for any other text.
    int SetEditValue(const CString& text, void* param) override
    {
        CString trimmed = text;
        trimmed.Trim();
        if (trimmed == "1" || trimmed.CompareNoCase("true") == 0)
            return SetBool(1, param);
        if (trimmed == "0" || trimmed.CompareNoCase("false") == 0)
            return SetBool(0, param);
        return 0;
    }

    void SaveImpl(IOStream* stream) const override { stream->WriteBool(m_bool); }
    int LoadImpl(IIStream* stream, const CString& /*name*/) override
    {
        SetBool(stream->ReadBool(), nullptr);
        return 1;
    }

protected:
    int m_bool = 0;
};

// A choice among texts, stored as "<index> <text>" so that a file written when the list had
// another order still selects the item by its text.
template <class I = IPropStringList> class CPropStringListImpl : public CPropImpl<I>
{
public:
    using CPropImpl<I>::CPropImpl;

    // The items of a ";"-separated text; the selection is left as it is.
    void SetItems(const CString& text) { m_items = CPropImplBase::SplitItems(text); }

    int GetItemCount() const override { return static_cast<int>(m_items.size()); }
    CString GetItemText(int64_t index) const override
    {
        if (index < 0 || index >= static_cast<int64_t>(m_items.size()))
            return CString();
        return m_items[static_cast<size_t>(index)];
    }
    int64_t GetSelectedIndex() const override { return m_selected; }
    int SelectIndex(int64_t index, void* param) override
    {
        if (index < 0 || index >= static_cast<int64_t>(m_items.size()))
            return 0;
        m_selected = index;
        this->SignalValueChanged(param);
        return 1;
    }
    CString ToStoredText(int64_t index) const override
    {
        CString text;
        text.Format("%lld %s", static_cast<long long>(index), GetItemText(index).GetString());
        return text;
    }
    int64_t FromStoredText(const CString& stored) const override
    {
        const int blank = stored.Find(' ');
        if (blank < 0)
            return -1;
        const CString text = stored.Mid(blank + 1);
        for (size_t i = 0; i < m_items.size(); ++i)
            if (m_items[i] == text)
                return static_cast<int64_t>(i);
        return std::atoi(stored.Left(blank).GetString());
    }
    CString GetDisplayValue() const override { return GetItemText(m_selected); }

    void SaveImpl(IOStream* stream) const override { stream->WriteStr(ToStoredText(m_selected)); }
    int LoadImpl(IIStream* stream, const CString& /*name*/) override
    {
        const int64_t index = FromStoredText(stream->ReadStr());
        if (index != -1)
            SelectIndex(index, nullptr);
        return 1;
    }

    void TypeReaction(IPropCallback* callback, IVarParam* param) override { callback->OnPropStringList(this, param); }

protected:
    std::vector<CString> m_items;
    int64_t m_selected = 0;
};

// A group of properties; the derived class supplies the children (and makes itself their parent).
template <class I = IPropComposite> class CPropCompositeImpl : public CPropImpl<I>
{
public:
    using CPropImpl<I>::CPropImpl;

    int IsComposite() const override { return 1; }

    int IsDirty() const override
    {
        if (this->m_dirty)
            return 1;
        for (int i = 0; i < this->GetSubPropCount(); ++i)
            if (IProp* child = this->GetSubProp(i); child && child->IsDirty())
                return 1;
        return 0;
    }
    // Clearing clears every child too; setting leaves the children alone.
    void SetDirty(int dirty) override
    {
        this->m_dirty = dirty;
        if (dirty == 0)
            for (int i = 0; i < this->GetSubPropCount(); ++i)
                if (IProp* child = this->GetSubProp(i))
                    child->SetDirty(0);
    }

    // Each child as one record named by its tag; read-only children only when asked to.
    void SaveImpl(IOStream* stream) const override
    {
        for (int i = 0; i < this->GetSubPropCount(); ++i)
        {
            const IProp* child = this->GetSubProp(i);
            if (child && (!child->IsReadOnly() || m_saveReadOnly))
                child->Save(stream);
        }
    }
    // The child named by the record; 0 (the record is skipped) for a name no child has.
    int LoadImpl(IIStream* stream, const CString& name) override
    {
        const int index = FindSubProp(this, name);
        if (index < 0)
            return 0;
        IProp* child = this->GetSubProp(index);
        if (child == nullptr)
            return 0;
        child->Load(stream);
        return 1;
    }

    // Raises kind 7 on the composite with the child's index and its record nested; a property
    // that is not a child is ignored.
    void OnSubPropEvent(const IProp* child, CPropEventData* childEvent) override
    {
        for (int i = 0; i < this->GetSubPropCount(); ++i)
        {
            if (this->GetSubProp(i) == child)
            {
                this->Signal(new CPropEventData(CPropEventData::kindChildEvent,
                                                childEvent ? childEvent->m_param : nullptr, 1, i, childEvent));
                return;
            }
        }
    }

    IPropBrowser* CreateCustomBrowser(IPropBrowserServer* /*server*/) override { return nullptr; }
    void TypeReaction(IPropCallback* callback, IVarParam* param) override { callback->OnPropComposite(this, param); }

    // The index of the first sub-property with that tag (case-sensitive), or -1.
    int FindSubPropIndex(const CString& tag) const { return FindSubProp(this, tag); }
    // The first sub-property with that tag (case-sensitive), or none.
    IProp* FindSubProp(const CString& tag) const
    {
        const int index = FindSubPropIndex(tag);
        return index < 0 ? nullptr : this->GetSubProp(index);
    }

    // The index of the first child with that tag (case-sensitive), or -1.
    static int FindSubProp(const IPropComposite* composite, const CString& name)
    {
        if (composite == nullptr)
            return -1;
        for (int i = 0; i < composite->GetSubPropCount(); ++i)
            if (const IProp* child = composite->GetSubProp(i); child && child->Tag() == name)
                return i;
        return -1;
    }

    CString GetDisplayValue() const override { return CString(); }

protected:
    // Whether read-only children are saved; off until the owner asks for it.
    int m_saveReadOnly = 0;
};

template <class I = IPropCustom> class CPropCustomImpl : public CPropImpl<I>
{
public:
    using CPropImpl<I>::CPropImpl;
    void TypeReaction(IPropCallback* callback, IVarParam* param) override { callback->OnPropCustom(this, param); }
};

extern template class CPropIntegerImpl<IPropString>;

} // namespace quarnet
