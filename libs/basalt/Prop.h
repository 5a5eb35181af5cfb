#pragma once
// Properties: named, displayable, editable and persistent values that announce their changes.
// Composite properties group them into a tree; a property inspector walks the tree, shows each
// property's name and value text and writes the user's edits back as text. A change raises an
// event that climbs to the root of the tree before the property's own sinks hear it.

#include "basalt/EventData.h"
#include "basalt/EventSource2.h"
#include "basalt/Persistent.h"
#include "win/String.h"

#include <cstdint>

namespace quarnet
{

class IProp;
class IPropString;
class IPropStringList;
class IPropComposite;
class IPropCustom;

// Passed through untouched to a callback; the inspector's own context.
class IVarParam
{
public:
    virtual ~IVarParam() = default;
};

// The inspector's side of a custom browser; this library makes none.
class IPropBrowserServer
{
public:
    virtual ~IPropBrowserServer() = default;
};

class IPropBrowser
{
public:
    virtual ~IPropBrowser() = default;
};

typedef IEventSink2<IProp, CPropEventData> IPropSink;

// What an inspector does with each kind of property.
class IPropCallback
{
public:
    virtual ~IPropCallback() = default;
    virtual void OnPropString(IPropString* prop, IVarParam* param) = 0;
    virtual void OnPropStringList(IPropStringList* prop, IVarParam* param) = 0;
    virtual void OnPropCustom(IPropCustom* prop, IVarParam* param) = 0;
    virtual void OnPropComposite(IPropComposite* prop, IVarParam* param) = 0;
};

class IProp : public IPersistent, public IGettingDirty, public IEventSource2<IProp, CPropEventData>
{
public:
    // The property's key, also its persist tag.
    virtual CString Tag() const = 0;
    virtual IPropComposite* GetPropParent() const = 0;
    virtual void SetPropParent(IPropComposite* parent) = 0;
    virtual CString GetDisplayName() const = 0;
    // The name as an inspector's narrow column shows it; the display name in every class here.
    virtual CString GetDisplayName2() const = 0;
    virtual CString GetDisplayValue() const = 0;
    virtual CString GetDescription() const = 0;
    // Both raise an event (kinds 2 and 3) carrying param, also when the flag does not change.
    virtual void SetReadOnly(int readOnly, void* param) = 0;
    virtual int IsReadOnly() const = 0;
    virtual void SetVisible(int visible, void* param) = 0;
    virtual int IsVisible() const = 0;
    // Calls the callback's operation for the property's kind with param unchanged.
    virtual void TypeReaction(IPropCallback* callback, IVarParam* param) = 0;
};

class IPropString : public IProp
{
public:
    // 1 when the text was accepted.
    virtual int SetEditValue(const CString& text, void* param) = 0;
    virtual CString GetEditValue() const = 0;
    virtual int IsNumber() const = 0;
};

// A yes/no property; editors that know only text still reach it as a text property.
class IPropBool : public IPropString
{
public:
    virtual int GetBool() const = 0;
    virtual int SetBool(int value, void* param) = 0;
};

class IPropStringList : public IProp
{
public:
    virtual int GetItemCount() const = 0;
    // The empty text for an index out of range.
    virtual CString GetItemText(int64_t index) const = 0;
    virtual int64_t GetSelectedIndex() const = 0;
    // 0 for an index out of range.
    virtual int SelectIndex(int64_t index, void* param) = 0;
    // The stored form of an item: its index, a blank and its text.
    virtual CString ToStoredText(int64_t index) const = 0;
    // The item a stored form names: by its text when an item has it, else by its number; -1
    // for a text without a blank.
    virtual int64_t FromStoredText(const CString& stored) const = 0;
};

class IPropComposite : public IProp
{
public:
    virtual int GetSubPropCount() const = 0;
    virtual IProp* GetSubProp(int index) const = 0;
    // Null: the inspector's standard browser.
    virtual IPropBrowser* CreateCustomBrowser(IPropBrowserServer* server) = 0;
    // A child raised the event; the composite raises its own event about it.
    virtual void OnSubPropEvent(const IProp* child, CPropEventData* childEvent) = 0;
};

class IPropCustom : public IProp
{
public:
    // What a custom property does for its inspector.
    virtual void CustomAction(IVarParam* param) = 0;
};

} // namespace quarnet
