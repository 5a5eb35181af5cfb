#pragma once
// The base of everything a user places on a thermogram to measure or annotate it: spots, lines,
// areas, rulers, measures, drawings, labels and the reference-temperature marker. An object has a
// type, a number within its family, a rectangle in image pixels, state bits, its own filter chain,
// links to other objects, named child records, an alarm range and an actuator status. It reaches
// its document only through its owner.

#include "com/ComVariant.h"
#include "kalo/core/AlarmRange.h"
#include "korvalis/analysis/AnaObjectAnchor.h"
#include "korvalis/analysis/AnaObjectClassInfo.h"
#include "korvalis/analysis/AnaObjectOwner.h"
#include "win/Geometry.h"
#include "win/String.h"
#include "win/Types.h"

#include <map>
#include <memory>
#include <vector>

class CDC;
class CFont;
class CWnd;
struct HICON__;
typedef HICON__* HCURSOR;

namespace quarnet
{
class AnaFilterList;
class AnaFilterEmissivity;
class IIStream;
class IOStream;
class IPersistent;

// The actuator an object drives, as the automation reports it.
struct AnaObjectActuatorStatus
{
    int32_t attached = 0;
    int32_t active = 0;
    int32_t value1 = 0;
    int32_t value2 = 0;
    CString actuatorName;
    CString stateText;
    bool operator==(const AnaObjectActuatorStatus& o) const
    {
        return attached == o.attached && active == o.active && value1 == o.value1 && value2 == o.value2 &&
               actuatorName == o.actuatorName && stateText == o.stateText;
    }
    bool operator!=(const AnaObjectActuatorStatus& o) const { return !(*this == o); }
};

// One measured property of an object, as value tables and labels show it.
struct AnaObjectPropertyInfo
{
    enum : unsigned
    {
        e_Base = 4,
        e_Labelable = 8,
        e_AmbientNumber = 0x40,
        e_EmissivityNumber = 0x80
    };
    CString id;
    CString caption;
    CString shortCaption;
    CComVariant value;
    CString text2;
    CString unit;
    unsigned flags = 0;
};

class AnaObject
{
public:
    // State bit numbers (TestState answers 0, 9, 10 and 11 by computation).
    enum : int
    {
        e_StateDegenerate = 0,
        e_StateHidden = 1,
        e_StateAlwaysHidden = 2,
        e_StatePersistent = 3,
        e_StateCopyable = 4,
        e_StateDragUpdated = 5,
        e_StateComplete = 6,
        e_StateRemoved = 7,
        e_StateHasProperties = 8,
        e_StateEditable = 9,
        e_StateKeyMovable = 10,
        e_StateLocked = 11,
        e_StateMasked = 12
    };
    static constexpr unsigned kInitialState = 0x218;
    // Command numbers the objects share: the object's properties, the spot's conversion to points.
    static constexpr UINT kCommandProperties = 1015;
    static constexpr UINT kCommandConvertToPoints = 1016;

    AnaObject(const AnaObjectClassInfo* info, AnaObjectOwner* owner, int index);
    AnaObject(AnaObjectOwner* owner, int index, int typeId, const CRect& rect);
    AnaObject(const AnaObject&) = delete;
    AnaObject& operator=(const AnaObject&) = delete;

    // --- virtual operations, in their fixed order ---
    virtual ~AnaObject();
    // A copy made through the object's record for the owner; null when the record does not read back.
    virtual AnaObject* Clone(AnaObjectOwner* owner) const;
    virtual void SetIndex(int index) { m_index = index; }
    virtual int GetPartCount() const { return 1; }
    virtual AnaObject* GetPart(int i) { return i == 0 ? this : nullptr; }
    virtual bool HitTest(const CPoint& viewPoint, int& distance);
    // The 1-based handle under the view point; 0 for none or when not enabled.
    virtual int HitTestHandle(const CPoint& viewPoint, bool enabled);
    // Moves by the difference of the two view points from the start rectangle; refused (false,
    // rectangle unchanged) when the object would lie wholly outside the image.
    virtual bool Move(const CRect& start, const CPoint& from, const CPoint& to);
    virtual void PrepareHandle(int /*handle*/) {}
    // Drags a handle: its new view position is the handle's position when the drag began moved by
    // the mouse's way since it went down.
    virtual bool MoveHandle(int /*handle*/, const CPoint& /*handleStart*/, const CPoint& /*mouseDown*/,
                            const CPoint& /*mouseNow*/)
    {
        return false;
    }
    virtual void Draw(CDC* dc, bool highlighted, bool fast);
    virtual void DrawHandles(CDC* dc, COLORREF color);
    virtual void OnAdded();
    virtual void OnRemoved() { SetStateBit(e_StateRemoved, true); }
    virtual void UpdateGeometry(const CRect& /*imageRect*/) {}
    virtual void PrepareCalculation(CThermo* /*thermo*/) {}
    virtual void Calculate(CThermo* /*thermo*/) {}
    // Links (add) or unlinks the object; the base links nothing.
    virtual bool Link(AnaObject* /*object*/, bool /*add*/) { return false; }
    virtual const std::vector<AnaObject*>& GetLinkedObjects() const { return m_links; }
    virtual bool CanBeLabeled();
    // The point of the object nearest to an image point, where a label's arrow ends.
    virtual void GetNearestPoint(const CGeoPoint& /*imagePoint*/, AnaObjectAnchor& /*anchor*/) {}
    virtual void PlaceLabelRect(CRect& rect);
    virtual int GetHandleCount() const { return 0; }
    virtual bool IsHandleVisible(int /*i*/) const { return true; }
    virtual CPoint GetHandlePoint(int /*i*/) const { return CPoint(0, 0); }
    virtual HCURSOR GetHandleCursor(int i) const;
    virtual CRect GetHandleRect(int i) const;
    virtual void GetMinMaxAvg(double& minimum, double& maximum, double& average);
    // Copies the object's pixels from the source array to the target array (row-major doubles,
    // each with its own row length) inside the rectangle.
    virtual void CopyPixels(double* /*target*/, const double* /*source*/, int /*targetRowLength*/,
                            int /*sourceRowLength*/, const CRect& /*rect*/)
    {
    }
    virtual bool TestState(int n) const;
    virtual void SetHidden(bool hidden);
    virtual void SetLocked(bool locked) { SetStateBit(e_StateLocked, locked); }
    virtual CRect GetRect() const { return m_rect; }
    virtual CRect GetCaptionBox(CDC* dc);
    // The decimal number (index + 1); with the mark, "'" in front when the object has own filters.
    virtual CString GetName(bool withMark) const;
    virtual bool HasName(const CString& text) const;
    virtual CPoint GetCenter() const;
    // Which objects are renumbered together: (type id, 0) for the base.
    virtual std::pair<int, int> GetCategory() const { return {m_type, 0}; }
    virtual void GetPropertyIds(std::vector<CString>& ids);
    virtual bool GetPropertyInfo(const CString& id, AnaObjectPropertyInfo& info);
    virtual bool GetCommandInfo(UINT /*command*/, CString& /*key*/, CString& /*text*/, UINT& /*flags*/) { return false; }
    // The answer of objects whose one command is their properties dialog: the key "S0060" with
    // its default text (the menu translates it).
    static bool GetPropertiesCommandInfo(UINT command, CString& key, CString& text, UINT& flags);
    virtual void GetDefaultCommand(UINT& /*command*/) const {}
    virtual void ExecuteCommand(UINT /*command*/) {}
    virtual void OnAppMessage(int /*code*/, int /*parameter*/, void* /*data*/) {}
    virtual void Save(IOStream* stream) const;
    virtual void Load(IIStream* stream);
    virtual void SaveProperties(IOStream* stream) const;
    // True when the key was taken.
    virtual bool LoadProperty(IIStream* stream, const CString& key);
    virtual void BeginLoad(IIStream* /*stream*/) {}
    virtual void EndLoad(IIStream* /*stream*/) {}
    virtual CRect GetCaptionRect(CDC* /*dc*/) { return CRect(); }
    virtual CSize GetCaptionSize(CDC* dc, const CString& text) const;
    virtual bool IsOutside(const CRect& rect) const;
    virtual CFont* GetFont() const;
    // The area the object covers in the view: rectangle, handles and caption.
    virtual void GetBoundingRect(CRect& rect, CDC* dc);
    virtual void DrawShape(CDC* /*dc*/, bool /*highlighted*/, bool /*fast*/) {}
    virtual void DrawCaption(CDC* dc);

    // --- plain operations ---
    int GetType() const { return m_type; }
    int GetIndex() const { return m_index; }
    const AnaObjectClassInfo* GetClassInfo() const { return m_info; }
    AnaObjectOwner* GetOwner() const { return m_owner; }
    // The own filter chain; never null. An outside chain set with SetFilterList is used instead
    // while set (null returns to the own one).
    AnaFilterList* GetFilterList() const { return m_outsideFilters ? m_outsideFilters : m_filters.get(); }
    void SetFilterList(AnaFilterList* list) { m_outsideFilters = list; }
    CThermo* GetThermo() const;
    // The object's rectangle in image pixels (point objects: 1 x 1).
    void SetRect(const CRect& rect) { m_rect = rect; }
    // The view-space area the object covers (rectangle, handles and caption) without a DC.
    CRect GetBoundingRect();
    unsigned GetStateWord() const { return m_state; }
    void SetStateBit(int n, bool on)
    {
        m_state = on ? (m_state | (1u << n)) : (m_state & ~(1u << n));
    }
    // The correction parameters of the emissivity filter that applies to the object (its own
    // chain's, else the image's); null when neither exists.
    CCorrectParameterSet* GetCorrectionParameters() const;
    // That filter's mean emissivity and ambient temperature; false (outputs untouched) without one.
    bool GetEmissivityAndAmbient(double& emissivity, double& ambient) const;
    // Adds (insert at its sorted place) or removes a link; with add false and no object every link
    // goes.
    bool SetLinked(AnaObject* object, bool add);
    // Stores the record under its factory's name, replacing (and freeing) one stored there.
    void AttachPersistent(IPersistent* record);
    IPersistent* FindPersistent(const CString& name) const;
    const AnaObjectActuatorStatus& GetActuatorStatus() const { return m_actuator; }
    // A changed status is stored and announced with app message 48.
    void SetActuatorState(const AnaObjectActuatorStatus& status);
    const CAlarmRange& GetAlarmRange() const { return m_alarm; }
    // Stores the range and announces it with app message 49.
    void SetAlarmRange(const CAlarmRange& range);
    // A fresh property record for each property id the object answers; the count.
    int GetProperties(std::vector<AnaObjectPropertyInfo>& list);
    // The record named by the type key (nothing for an object that is not persistent).
    void WriteObject(IOStream* stream) const;
    // The next object record of the stream for the owner; false when no record is left. Throws the
    // stream's format error for an unknown type or a malformed record (no object is left behind).
    static bool ReadObject(AnaObjectOwner* owner, IIStream* stream, std::unique_ptr<AnaObject>& object);
    // Reads the object's own record back into it (undo snapshots).
    void ReadInto(IIStream* stream);
    // The key of the object's records: its class's type key.
    CString TypeKey() const;

    // Record keys of the base part.
    static const char* const key_index;
    static const char* const key_hidden;
    static const char* const key_filters;
    static const char* const key_alarm_range;
    // The mark of objects with their own filters.
    static const CString& FilterMark();

protected:
    CRect m_rect;

private:
    int m_type = 0;
    int m_index = -1;
    unsigned m_state = kInitialState;
    const AnaObjectClassInfo* m_info = nullptr;
    AnaObjectOwner* m_owner = nullptr;
    std::unique_ptr<AnaFilterList> m_filters;
    AnaFilterList* m_outsideFilters = nullptr;
    std::vector<AnaObject*> m_links;
    std::vector<CString> m_propertyIds;
    std::map<CString, std::unique_ptr<IPersistent>> m_children;
    AnaObjectActuatorStatus m_actuator;
    CAlarmRange m_alarm;
};

// Links over the document's objects.
bool IsLinkedTo(const AnaObject* a, const AnaObject* b);
bool AreLinked(const AnaObject* a, const AnaObject* b);
bool HasLinks(const AnaObject* object, const std::vector<AnaObject*>& list);
void CollectObjectsLinkingTo(const AnaObject* object, const std::vector<AnaObject*>& list,
                             std::vector<AnaObject*>& out);
void CollectLinkedObjects(const AnaObject* object, const std::vector<AnaObject*>& list, std::vector<AnaObject*>& out);
void UnlinkFromAll(AnaObject* object, const std::vector<AnaObject*>& list);
// The object's locked state; for no object whether the automation locks editing.
bool IsAnalysisLocked(const AnaObject* object);
// Installs the automation's answer for no object (none installed: unlocked).
void SetAnalysisLockQuery(bool (*query)());
} // namespace quarnet
