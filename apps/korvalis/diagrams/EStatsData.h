#pragma once
// The sequence statistics' choice: the groups of spots, lines and areas (shared by reference),
// whether the grid carries frame number and time, and whether the choice is still the default one
// that nobody made. Saved as "estats_data".

#include "basalt/Persistent.h"
#include "basalt/RefCount.h"
#include "korvalis/diagrams/EStatsGroupBase.h"

#include <array>

namespace quarnet
{
class CEStatsData : public IPersistentStaticImpl<IPersistent>
{
public:
    static constexpr int kGroupCount = 3;

    explicit CEStatsData(ThermoDoc* doc = nullptr);
    // The groups are the given ones (null ones get fresh groups); the default flag is cleared.
    CEStatsData(ThermoDoc* doc, CEStatsGroupBase* spots, CEStatsGroupBase* lines, CEStatsGroupBase* areas,
                bool addFrameInfo);
    // Copies share the groups.
    CEStatsData(const CEStatsData& other);
    CEStatsData& operator=(const CEStatsData& other);
    ~CEStatsData() override;

    CString GetPersistID() const override { return "estats_data"; }

    ThermoDoc* GetDocument() const { return m_doc; }
    CEStatsGroupBase* GetGroup(int index) const;
    bool IsDefault() const { return m_default; }
    bool GetAddFrameInfo() const { return m_addFrameInfo; }
    void SetAddFrameInfo(bool on) { m_addFrameInfo = on; }

    // The document's objects of the chosen indices (missing ones skipped) and the chosen ids of
    // group 0, 1 or 2; false for another group.
    bool GetGroupContents(int groupIndex, std::vector<AnaObject*>& objects, std::vector<CString>& propertyIds) const;
    CEStatsGroupBase* FindGroupOf(const AnaObject* object) const;
    void ForgetObject(const AnaObject* object);

    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& name) override;

private:
    ThermoDoc* m_doc;
    std::array<CRefcountPtr<CEStatsGroupBase>, kGroupCount> m_groups;
    bool m_default = true;
    bool m_addFrameInfo = true;
};
} // namespace quarnet
