#pragma once
// The report document properties of one document: its custom document properties whose names
// begin with an underscore, as typed properties for the property inspector. The user's additions,
// deletions and moves are kept until Apply writes everything back in one step; the values can be
// exported to and imported from a text file ("tag = value" lines). Other custom properties are
// never shown, changed or deleted. Failed calls of the word processor raise COM errors.

#include "basalt/PropImpl.h"
#include "com/ComPtr.h"
#include "com/Dispatch.h"

#include <memory>
#include <vector>

namespace quarnet
{
// The naming rule of report document properties.
// A custom property name that begins with an underscore.
bool IsReportPropertyName(const CString& name);
// The stored name without its underscore; "_" alone and other names unchanged.
CString GetPropertyDisplayName(const CString& storedName);
// The typed text with an underscore in front unless it has one.
CString MakeStoredPropertyName(const CString& typed);
// "[" + display name + "]".
CString MakeDefaultPropertyValue(const CString& storedName);

class DocumentProperties : public CPropCompositeImpl<IPropComposite>
{
public:
    // The office property types.
    enum : long
    {
        e_TypeNumber = 1,
        e_TypeBoolean = 2,
        e_TypeDate = 3,
        e_TypeString = 4,
        e_TypeFloat = 5
    };
    enum : int
    {
        e_Added = 0,
        e_Deleted = 1,
        e_Moved = 2
    };
    struct PendingChange
    {
        int kind;
        CString name;
    };

    // Loads the report document properties of the document's custom properties (held).
    explicit DocumentProperties(IDispatch* officeProperties);
    ~DocumentProperties() override;

    int GetSubPropCount() const override;
    IProp* GetSubProp(int index) const override;
    CString GetDisplayValue() const override { return CString(); }

    // The index of the property of that stored name; a new text property (recorded) when none.
    int AddProperty(const CString& storedName);
    void RemoveProperty(int index);
    // Swaps with the neighbour one step up (-1) or down (+1); false when there is none.
    bool MoveProperty(int index, int step);
    const std::vector<PendingChange>& GetPendingChanges() const { return m_pending; }

    // Writes the changes and every value; after a move, Rebuild instead. A failing property does
    // not stop the others: the first error is raised once all were tried.
    void Apply();
    // Deletes the report document properties and adds them again in list order with their values;
    // goes on past a failing one and raises the first error at the end.
    void Rebuild();
    // Sets the office property's value from the sub-property, typed by its class.
    static void WriteValue(IDispatch* documentProperty, IProp* subProperty);

    // The header line and one "tag = value" line per property, CR LF; false when the file cannot
    // be opened (nothing written).
    bool ExportText(const CString& path) const;
    // Sets text-edited properties (not yes/no ones) from "tag = value" lines; other lines are
    // skipped. False when the file cannot be opened.
    bool ImportText(const CString& path);

    // Whether any custom property's name begins with an underscore.
    static bool HasReportProperties(IDispatch* officeProperties);

private:
    IProp* CreateSubProp(IDispatch* documentProperty, const CString& name);
    void DeleteWordProperty(const CString& name);
    void UpdateWordProperty(IProp* subProperty);

    CComPtr<IDispatch> m_properties;
    std::vector<std::unique_ptr<IProp>> m_children;
    std::vector<PendingChange> m_pending;
};
} // namespace quarnet
