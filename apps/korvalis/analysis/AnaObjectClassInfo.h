#pragma once
// The analysis-object types: each has a type id, a persistent key under which its objects are
// stored, a family, a caption and a short prefix. Object classes register a class info per type id
// during static construction; stored objects are re-created through the key, new ones through the
// id. The registry is built on first use and never destroyed, so registrations may be undone at any
// point of the process's exit.

#include "win/String.h"

namespace quarnet
{
class AnaObject;
class AnaObjectOwner;

// Type ids (e_ObjectShape).
enum e_ObjectShape
{
    e_None = 0,
    e_Point = 1,
    e_ProfCross = 2,
    e_ProfLine = 3,
    e_ProfPolyline = 4,
    e_ProfHorizontal = 5,
    e_ProfVertical = 6,
    e_HistRect = 8,
    e_HistEllipse = 9,
    e_HistCircle = 10,
    e_HistPolygon = 11,
    e_Ruler = 12,
    e_RulerHorizontal = 13,
    e_RulerVertical = 14,
    e_MeasureLine = 15,
    e_MeasureAngle = 16,
    e_DrawArrow = 17,
    e_DrawRect = 18,
    e_DrawEllipse = 19,
    e_DrawText = 20,
    e_ClipRect = 21,
    e_Label = 22,
    e_Reference = 23
};

// The family predicate of a type: the container numbers a new object as the smallest index not
// used by an object that passes it.
typedef bool (*AnaObjectFamilyFilter)(const AnaObject* object);

class AnaObjectClassInfo
{
public:
    virtual ~AnaObjectClassInfo() = default;
    virtual CString GetName() const = 0;
    virtual int GetType() const = 0;
    virtual AnaObjectFamilyFilter GetFamilyFilter() const = 0;
    // A new object of the class for the owner; index -1 when it is given later.
    virtual AnaObject* Create(AnaObjectOwner* owner, int index) const = 0;

    // The entry of the type id, else an entry with an empty key and type 0 that creates nothing;
    // never null.
    static const AnaObjectClassInfo* FindSafe(int typeId);
};

// The class info of class T for one type id; T is constructed from (class info, owner, index).
template <class T> class AnaObjectClassInfoImpl : public AnaObjectClassInfo
{
public:
    AnaObjectClassInfoImpl(const CString& key, int typeId, AnaObjectFamilyFilter filter)
        : m_key(key), m_type(typeId), m_filter(filter)
    {
    }
    CString GetName() const override { return m_key; }
    int GetType() const override { return m_type; }
    AnaObjectFamilyFilter GetFamilyFilter() const override { return m_filter; }
    AnaObject* Create(AnaObjectOwner* owner, int index) const override { return new T(this, owner, index); }

private:
    CString m_key;
    int m_type;
    AnaObjectFamilyFilter m_filter;
};

// Enters the entry under its key and its id; an entry already there under either is replaced.
void RegisterAnaObjectClass(const AnaObjectClassInfo* info);
// Removes the entry (only where it is the one registered).
void UnregisterAnaObjectClass(const AnaObjectClassInfo* info);
// Exact key match (case counts); null when none.
const AnaObjectClassInfo* FindAnaObjectClass(const CString& key);
const AnaObjectClassInfo* FindAnaObjectClassById(int typeId);

// The key of the type table, or "None" for an id without one (7 and 21 among them).
CString GetObjectTypeKey(int typeId);
// The id of the key that equals the text exactly, else 0.
int GetObjectTypeFromKey(const CString& key);
// 1 for 1; 3 for 2..6; 8 for 8..11; 12 for 12..14; 15 for 15, 16; 17 for 17..20; 22 for 22; every
// other id unchanged.
int GetAnaObjectBaseType(int typeId);
// The translated caption of the type; empty for ids without one.
CString GetObjectTypeCaption(int typeId);
// The short prefix of the type; empty for ids without one (spots, labels, the reference marker).
CString GetObjectTypePrefix(int typeId);
// For base type 1 the translation of "Spots"; empty otherwise.
CString GetKindPluralCaption(int baseType);

// The id of an object: its type and its index.
struct AnaObjectId
{
    int type = 0;
    int index = 0;
};
// The type key, ".", then the index in decimal ("histogram_rect.2").
CString AnaObjectIdToString(const AnaObjectId& id);
// Splits at the first "."; the key gives the type (0 when unknown), the rest the index read as a
// decimal number after optional blanks and sign, up to the first other character (a text without
// digits gives 0). A text without "." gives type 0 and index 0. An index beyond 32 bits gives -1,
// which no object has.
AnaObjectId AnaObjectIdFromString(const CString& text);
// The same, but false for an index beyond 32 bits (stream readers raise their format error).
bool TryAnaObjectIdFromString(const CString& text, AnaObjectId& id);
} // namespace quarnet
