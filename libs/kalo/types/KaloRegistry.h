#pragma once
// The process-wide registry of cameras, image types and sequence-reader factories. Every entry is
// a static object of its registrar; the registry only points at them. Its order (ascending order
// key, later registrations first among equal keys) is the order in which detection tries the types.

#include "basalt/RefCount.h"
#include "kalo/types/KaloIds.h"
#include "win/String.h"

#include <mutex>
#include <set>
#include <vector>

namespace quarnet
{

class CKaloType;
class CKaloCamera;

// Root of every registered object. The order key is fixed at construction.
class super_base
{
public:
    explicit super_base(int orderKey = 0) : m_orderKey(orderKey) {}
    virtual ~super_base() = default;
    super_base(const super_base&) = delete;
    super_base& operator=(const super_base&) = delete;

    int GetOrderKey() const { return m_orderKey; }

protected:
    // For the constructors of classes that choose their key after their base was built.
    void SetOrderKey(int orderKey) { m_orderKey = orderKey; }

private:
    int m_orderKey;
};

// Inserts in front of the first entry whose key is greater than or equal to the object's own, so
// among equal keys the later registration stands first. Registrars call it, all of them before
// the first type lookup; an object already registered is not inserted twice.
void RegisterObject(super_base* object);

// The library's module lock: guards the one-time building of the type cache and other state the
// library builds lazily for every thread (the overlay icons of sequence previews).
std::mutex& KaloModuleLock();

// Every registered object in registry order.
const std::vector<super_base*>& GetRegisteredObjects();

// The entries of one family (cameras, types, sequence factories) in registry order.
template <class T, class F> void ForEachRegistered(F&& f)
{
    for (super_base* object : GetRegisteredObjects())
        if (T* typed = dynamic_cast<T*>(object))
            f(typed);
}

// The image types in registry order. Built once, at the first call: types registered afterwards
// are never seen by lookups.
const std::vector<CKaloType*>& GetRegisteredTypes();

void EnumRegisteredCameras(std::vector<CKaloCamera*>& out);
// With all FALSE only the real cameras (identifiers up to 64).
void AddCameraIds(std::set<ECameraId>& ids, BOOL all);

// Name lookups: the first match in registry order.
ETPicFileType FindTypeByName(const CString& name);   // ignoring case; 0 when none
CKaloType* FindTypeByExactName(const CString& name); // case-sensitive; null when none
CKaloCamera* FindCameraByKey(const CString& key);    // exact; null when none

// Names of the Windows registry key and values that hold the temperature settings.
class IKaloRegistry : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    enum
    {
        e_KeyTemperature = 0,
        e_ValueUnit = 1,
        e_ValuePrecision = 2
    };
    // 0 the key, 1 the unit value, 2 the precision value; anything else an empty text.
    virtual CString GetKeyName(int which) const;
};

// The library's one instance.
IKaloRegistry* GetKaloRegistry();

} // namespace quarnet
