#pragma once
// Named data blocks that code can attach to a stream or a thermogram; the container owns them.

#include "basalt/RefCount.h"
#include "win/String.h"

#include <map>

namespace quarnet
{

class IUserData : public IDestroyable
{
public:
    // A new copy of the block, owned by the caller.
    virtual IUserData* Clone() const = 0;
};

class CUserDataContainer
{
public:
    CUserDataContainer() = default;
    // A copied holder gets copies of the blocks (never shared ownership).
    CUserDataContainer(const CUserDataContainer& other);
    CUserDataContainer& operator=(const CUserDataContainer& other);
    virtual ~CUserDataContainer();

    // Stores data under the name (names are case-sensitive) and deletes what was there before,
    // unless it is the same object; null removes and deletes the name's entry.
    void SetData(const CString& name, IUserData* data);
    // The stored object or null; the container keeps it.
    IUserData* GetData(const CString& name) const;
    void ClearAllData();

private:
    std::map<CString, IUserData*> m_data;
};

} // namespace quarnet
