#pragma once
// The choice of objects and values for the sequence statistics, one group per object family
// (spots, lines, areas): the chosen object indices, the chosen property ids in the order they were
// chosen, and a template object of the family that supplies the offered ids and the captions of
// chosen objects that are gone from the document. Groups are shared by reference count between
// the window's choice, the dialog and its panes.

#include "basalt/Persistent.h"
#include "basalt/RefCount.h"
#include "win/String.h"

#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace quarnet
{
class AnaObject;
class ThermoDoc;

// Reads the current record's value when it is of the kind wanted; any other value (a composite
// with everything inside it) is passed over and false returned, so a damaged record loses only
// itself.
bool ReadEStatsValue(IIStream* stream, int wantedKind, const void*& data, int& length);

class CEStatsGroupBase : public virtual IRefCounterT<CRefCountMultiThreadModel>,
                         public IPersistentStaticImpl<IPersistent>
{
public:
    using FamilyTest = std::function<bool(const AnaObject*)>;

    ~CEStatsGroupBase() override;

    // The family's template object (null when the family's class is not registered).
    virtual AnaObject* GetTemplateObject();
    virtual FamilyTest GetFamilyPredicate() const = 0;
    // The document's objects of the family.
    virtual void CollectDocumentObjects(std::vector<AnaObject*>& out) const;
    // The caption of a chosen index whose object is not in the document.
    virtual CString GetDefaultObjectCaption(int index);

    // The chosen indices; unless chosenOnly, the indices of every document object of the family too.
    void GetObjectIndices(std::set<int>& out, bool chosenOnly) const;
    bool IsEmpty() const;
    void SetChosen(int index, bool on);
    bool IsChosen(int index) const { return m_indices.count(index) != 0; }

    const std::vector<CString>& GetPropertyIds() const { return m_propertyIds; }
    bool HasPropertyId(const CString& id) const;
    void AppendPropertyId(const CString& id);
    void RemovePropertyId(const CString& id);
    // The ids the template offers, in its order.
    std::vector<CString> GetOfferedIds();

    ThermoDoc* GetDocument() const { return m_doc; }

    void SaveImpl(IOStream* stream) const override;
    void Load(IIStream* stream) override;
    // Load for a record whose composite begin the caller has already read.
    void LoadOpened(IIStream* stream);
    int LoadImpl(IIStream* stream, const CString& name) override;

protected:
    // typeId: the type of the template object.
    CEStatsGroupBase(ThermoDoc* doc, int typeId);

private:
    ThermoDoc* m_doc;
    std::set<int> m_indices;
    std::vector<CString> m_propertyIds;
    std::unique_ptr<AnaObject> m_template;
};

class CEStatsGroupSpots : public CEStatsGroupBase
{
public:
    explicit CEStatsGroupSpots(ThermoDoc* doc);
    FamilyTest GetFamilyPredicate() const override;
    CString GetPersistID() const override { return "spots_group"; }
};

class CEStatsGroupLines : public CEStatsGroupBase
{
public:
    explicit CEStatsGroupLines(ThermoDoc* doc);
    FamilyTest GetFamilyPredicate() const override;
    CString GetPersistID() const override { return "lines_group"; }
};

class CEStatsGroupAreas : public CEStatsGroupBase
{
public:
    explicit CEStatsGroupAreas(ThermoDoc* doc);
    FamilyTest GetFamilyPredicate() const override;
    CString GetDefaultObjectCaption(int index) override;
    CString GetPersistID() const override { return "areas_group"; }
};
} // namespace quarnet
