/*
 * Holds the registered class infos in two maps, by key and by type id, behind one mutex, next to
 * fixed tables that give type ids their keys, captions and prefixes. Both lookups run the standard
 * registrations first and then take the lock, so they also work during static construction. The
 * tables do not depend on what is registered: an id can have a key or a caption while no class
 * creates its objects. The text form of an object id is written and parsed through the same key
 * table.
 */
#include "korvalis/analysis/AnaObjectClassInfo.h"

#include "basalt/TranslatorCSV.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace quarnet
{
namespace
{
struct Registry
{
    // Guards both maps, so that no lookup can run between the two insertions of one registration.
    std::mutex lock;
    // The maps hold bare pointers and never delete them; an info has to be unregistered before it
    // is destroyed.
    std::map<CString, const AnaObjectClassInfo*> byKey; // byte-wise order of the keys
    std::map<int, const AnaObjectClassInfo*> byId;
};
Registry& TheRegistry()
{
    // Never destroyed: class infos of other units unregister during the process's exit.
    static Registry* registry = new Registry;
    return *registry;
}

// The key table in its own order (ids 7 and 21 have no key).
const std::vector<std::pair<const char*, int>>& KeyTable()
{
    // Searched from the top in both directions. Each id and each key occurs once, so the order of
    // the rows does not affect a result.
    static const std::vector<std::pair<const char*, int>> table = {{"none", 0},
                                                                   {"histogram_rect", 8},
                                                                   {"histogram_circle", 10},
                                                                   {"histogram_ellipse", 9},
                                                                   {"histogram_polygon", 11},
                                                                   {"point", 1},
                                                                   {"profile_line", 3},
                                                                   {"profile_vertical", 6},
                                                                   {"profile_horizontal", 5},
                                                                   {"profile_polyline", 4},
                                                                   {"profile_cross", 2},
                                                                   {"ruler", 12},
                                                                   {"ruler_horizontal", 13},
                                                                   {"ruler_vertical", 14},
                                                                   {"measure_line", 15},
                                                                   {"measure_angle", 16},
                                                                   {"draw_arrow", 17},
                                                                   {"draw_rect", 18},
                                                                   {"draw_ellipse", 19},
                                                                   {"draw_text", 20},
                                                                   {"label", 22},
                                                                   {"reference", 23}};
    return table;
}

struct CaptionEntry
{
    const char* key;
    const char* text;
    const char* prefix;
};
// Caption and prefix by type id (0..23); null texts where the type has none.
const CaptionEntry* CaptionOf(int typeId)
{
    // Indexed directly by type id, so a row's position is its meaning. Ids 7 and 21 keep rows of
    // nulls to hold the later rows in place; a new id needs its row here and a wider bound in the
    // test below.
    static const CaptionEntry table[] = {
        {"S0034", "Image", "I"},     {"OV0299", "Spot", nullptr}, {"S0044", "Cross Line", "L"},
        {"S0040", "Line", "L"},      {"S0040", "Line", "L"},      {"S0042A", "H-Line", "L"},
        {"S0041A", "V-Line", "L"},   {nullptr, nullptr, nullptr}, {"S0058", "Area", "A"},
        {"S0058", "Area", "A"},      {"S0058", "Area", "A"},      {"S0058", "Area", "A"},
        {"S0045", "Ruler", "R"},     {"S0045", "Ruler", "R"},     {"S0045", "Ruler", "R"},
        {"S0046", "Measure", "M"},   {"S0046", "Measure", "M"},   {"S0047", "Drawing", "D"},
        {"S0047", "Drawing", "D"},   {"S0047", "Drawing", "D"},   {"S0047", "Drawing", "D"},
        {nullptr, nullptr, nullptr}, {"S0048", "Label", nullptr}, {"QV001278", "Reference Temperature", nullptr}};
    if (typeId < 0 || typeId > 23)
        return nullptr;
    return &table[typeId];
}

// The answer for an unregistered id: callers of FindSafe can ask for name and type without a null
// test, but GetFamilyFilter and Create still return null and have to be checked.
class NullBaseObjClassInfo : public AnaObjectClassInfo
{
public:
    CString GetName() const override { return CString(); }
    int GetType() const override { return 0; }
    AnaObjectFamilyFilter GetFamilyFilter() const override { return nullptr; }
    AnaObject* Create(AnaObjectOwner*, int) const override { return nullptr; }
};
} // namespace

const AnaObjectClassInfo* AnaObjectClassInfo::FindSafe(int typeId)
{
    // One instance serves every failed lookup and is never deleted, so the returned pointer stays
    // valid until the process ends.
    static const NullBaseObjClassInfo* none = new NullBaseObjClassInfo;
    const AnaObjectClassInfo* info = FindAnaObjectClassById(typeId);
    return info ? info : none;
}

void RegisterAnaObjectClass(const AnaObjectClassInfo* info)
{
    if (!info)
        return;
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    // The two entries are replaced independently. An info that shares only its key with an earlier
    // one takes over that key, while the earlier one can still be found by its id.
    r.byKey[info->GetName()] = info;
    r.byId[info->GetType()] = info;
}

void UnregisterAnaObjectClass(const AnaObjectClassInfo* info)
{
    if (!info)
        return;
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    const auto k = r.byKey.find(info->GetName());
    // Key and id are tested separately, because another info may have taken over just one of them
    // since; its entry must survive.
    if (k != r.byKey.end() && k->second == info)
        r.byKey.erase(k);
    const auto i = r.byId.find(info->GetType());
    if (i != r.byId.end() && i->second == info)
        r.byId.erase(i);
}

void RegisterStandardAnaObjectClasses();

const AnaObjectClassInfo* FindAnaObjectClass(const CString& key)
{
    // Has to come before the lock: the first call runs RegisterAnaObjectClass, which takes the
    // same non-recursive mutex and would deadlock under the guard.
    RegisterStandardAnaObjectClasses();
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    const auto it = r.byKey.find(key);
    return it == r.byKey.end() ? nullptr : it->second;
}

const AnaObjectClassInfo* FindAnaObjectClassById(int typeId)
{
    RegisterStandardAnaObjectClasses();
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    const auto it = r.byId.find(typeId);
    return it == r.byId.end() ? nullptr : it->second;
}

CString GetObjectTypeKey(int typeId)
{
    for (const auto& entry : KeyTable())
        if (entry.second == typeId)
            return entry.first;
    // Differs in case from the key "none" of id 0, so it matches no key when read back and gives
    // type 0. Type 21 with index 4 is written as "None.4" and returns as type 0, index 4.
    return "None";
}

int GetObjectTypeFromKey(const CString& key)
{
    for (const auto& entry : KeyTable())
        if (key == entry.first)
            return entry.second;
    return 0;
}

int GetAnaObjectBaseType(int typeId)
{
    // The line family is represented by 3, not by its lowest id 2, and IsLineObject compares with
    // that value. The other families use their lowest id: 10 gives 8, 14 gives 12.
    if (typeId >= 2 && typeId <= 6)
        return 3;
    if (typeId >= 8 && typeId <= 11)
        return 8;
    if (typeId >= 12 && typeId <= 14)
        return 12;
    if (typeId == 15 || typeId == 16)
        return 15;
    if (typeId >= 17 && typeId <= 20)
        return 17;
    return typeId;
}

CString GetObjectTypeCaption(int typeId)
{
    const CaptionEntry* entry = CaptionOf(typeId);
    // A null entry means an id outside 0..23, a null key an id in range without a caption (7 or
    // 21).
    if (!entry || !entry->key)
        return CString();
    return TranslateText(entry->key, entry->text);
}

CString GetObjectTypePrefix(int typeId)
{
    const CaptionEntry* entry = CaptionOf(typeId);
    return entry && entry->prefix ? CString(entry->prefix) : CString();
}

CString GetKindPluralCaption(int baseType)
{
    return baseType == 1 ? TranslateText("OV0171", "Spots") : CString();
}

CString AnaObjectIdToString(const AnaObjectId& id)
{
    CString text;
    // The temporary key string lives until the end of this statement, so the pointer handed to
    // Format is valid during the call.
    text.Format("%s.%d", GetObjectTypeKey(id.type).GetString(), id.index);
    return text;
}

bool TryAnaObjectIdFromString(const CString& text, AnaObjectId& id)
{
    // Reset first, so that the id is defined on every return. After an overflow the type is
    // already set and the index is still 0.
    id = AnaObjectId{};
    const int dot = text.Find('.');
    if (dot < 0)
        return true;
    // For "histogram_rect.2" the dot is at 14: the 14 characters before it give type 8, and
    // reading goes on at "2".
    id.type = GetObjectTypeFromKey(text.Left(dot));
    // Decimal as the C library reads it, but with the range checked: no digit gives 0.
    const char* p = text.GetString() + dot + 1;
    // Skips the blank and the control characters from tab to carriage return, whatever the current
    // locale is.
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        value = value * 10 + (*p - '0');
        // The limit is one above the largest int, so that the digits of -2147483648 pass. Leaving
        // the loop as soon as it is exceeded also keeps the 64-bit value from overflowing, however
        // many digits follow.
        if (value > 2147483648LL)
            return false;
    }
    if (negative)
        value = -value;
    // Only +2147483648 can still fail here: "point.2147483648" is refused, "point.-2147483648"
    // gives the smallest int.
    if (value > 2147483647LL)
        return false;
    id.index = static_cast<int>(value);
    return true;
}

AnaObjectId AnaObjectIdFromString(const CString& text)
{
    AnaObjectId id;
    // The type found from the key is kept and only the index is replaced: "point.99999999999"
    // gives type 1, index -1.
    if (!TryAnaObjectIdFromString(text, id))
        id.index = -1;
    return id;
}
} // namespace quarnet
