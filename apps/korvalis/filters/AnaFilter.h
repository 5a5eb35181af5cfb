#pragma once
// Filters rewrite temperatures: the whole temperature array of a thermogram or the pixels one
// analysis object covers. Each filter class is described by one class info, a function-local
// singleton of the class, registered under its persistent tag during static construction so that
// stored filter chains can be read back. The registry is built on first use and never destroyed,
// so class infos may unregister at any point of the process's exit.

#include "basalt/EventSource.h"
#include "basalt/RefCount.h"
#include "win/String.h"
#include "win/Types.h"

#include <map>
#include <stdexcept>
#include <vector>

class CMenu;
class CPoint;
class CWnd;

namespace quarnet
{
class AnaFilter;
class AnaFilterList;
class AnaObject;
class CCorrectParameterSet;
class CThermo;
class FilterOutsideAccess;
class FilterRun;
class IIStream;
class IOStream;
struct ObjectMeasurementKey;

// What a filter reports when it cannot take the parameters it was given (its text is shown to the
// user); the filter is left as it was.
class AnaFilterError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Observer of filters and chains; either operation may stay empty.
class AnaFilterEventSink
{
public:
    virtual ~AnaFilterEventSink() = default;
    // The parameters of the filter changed (after Load, a confirmed Edit and every setter).
    virtual void OnFilterChanged(AnaFilter* /*filter*/) {}
    // The chain's content or its use_parent flag changed.
    virtual void OnFilterListChanged(AnaFilterList* /*list*/) {}
};

class AnaFilter : public IRefCounterT<CRefCountMultiThreadModel>, public EventSourceT<AnaFilterEventSink>
{
public:
    // Flag of GetMenuItem: the entry is a popup whose submenu handle stands in the command.
    static constexpr UINT kMenuPopup = 0x10;
    // The menu resource the Add-menu popups are taken from.
    static constexpr UINT kMenuResource = 125;

    class ClassInfo
    {
    public:
        virtual ~ClassInfo() = default;
        // The class's type id (0 emissivity ... 10 subtraction).
        virtual int GetTypeId() const = 0;
        // The chain priority; chains keep filters in descending priority.
        virtual int GetPriority() const = 0;
        // The persistent tag: the key of the filter's record and of the registry.
        virtual CString GetTag() const = 0;
        // The class's Add-menu entry: text key, English caption and a command id, or with flag
        // kMenuPopup the handle of a submenu of the menu resource given (menu). The caller presets
        // flags to 0; a class with no entry leaves everything as it is.
        virtual void GetMenuItem(CMenu* /*menu*/, CString& /*textKey*/, CString& /*caption*/, UINT_PTR& /*command*/,
                                 UINT& /*flags*/) const
        {
        }
        // A filter for one of the class's menu commands, else null.
        virtual CRefcountPtr<AnaFilter> CreateByCommand(CWnd* /*parent*/, const CPoint* /*position*/,
                                                        FilterOutsideAccess* /*access*/, UINT /*command*/) const
        {
            return {};
        }
        // Whether the class may be added to the chain of the object (null: the image chain).
        virtual bool IsApplicable(const AnaObject* /*object*/) const { return true; }
        // Place 0: modifiable in the filter-list dialog; 1: in the Add menu's second group; 2:
        // listed in the dialog at all.
        virtual bool IsOffered(int /*place*/) const { return false; }
        // An empty instance to read a record into; by default Create without the thermogram.
        virtual CRefcountPtr<AnaFilter> CreateForLoad(CWnd* parent, const CPoint* position, const CThermo* thermo,
                                                      FilterOutsideAccess* access) const;
        // A new instance; with a parent window the classes with a dialog show it first and give
        // null when the user cancels.
        virtual CRefcountPtr<AnaFilter> Create(CWnd* parent, const CPoint* position,
                                               FilterOutsideAccess* access) const = 0;

        using Registry = std::map<CString, ClassInfo*>;
        // The registry (tag -> class info); read it only while nothing registers.
        static Registry& GetRegistry();
        // Enters the class info under its tag; one with the same tag is replaced.
        static void Register(ClassInfo* info);
        // Removes the class info's entry under its tag; nothing when there is none or another class
        // info holds the tag.
        static void Unregister(ClassInfo* info);
        // The class info registered under exactly that tag, or null.
        static ClassInfo* FindByTag(const CString& tag);
        // The registered tags in byte order.
        static std::vector<CString> GetRegisteredTags();
        // The known filter classes in the order the filter-list dialog offers them (filled once,
        // by the first chain).
        static const std::vector<ClassInfo*>& GetKnownClasses();
    };

    explicit AnaFilter(const ClassInfo* info) : m_info(info) {}
    ~AnaFilter() override = default;
    AnaFilter(const AnaFilter&) = delete;
    AnaFilter& operator=(const AnaFilter&) = delete;

    // --- virtual operations, in their fixed order ---
    // Pixels around an output pixel that the filter reads (half its kernel).
    virtual int GetMargin() const { return 0; }
    // True when the output is no longer an absolute temperature.
    virtual bool ChangesTemperatureScale() const { return false; }
    // The name the filter lists show.
    virtual CString GetName() const = 0;
    // Edits the parameters in a modal dialog; true when the user confirmed.
    virtual bool Edit(AnaObject* /*object*/, CWnd* /*parent*/, const CPoint* /*position*/,
                      FilterOutsideAccess* /*access*/)
    {
        return false;
    }
    // Mode 0: whether the filter uses the measurements of the object the id names; mode 1: whether
    // it uses any measurement at all.
    virtual bool RefersToObject(int /*mode*/, const ObjectMeasurementKey* /*id*/) const { return false; }
    // The filter's own composite: SaveValues inside a composite.
    virtual void Save(IOStream* stream) const;
    // Reads the composite key by key through LoadValue (unknown keys skipped), then sends
    // OnFilterChanged once. A filter that refuses the values it read throws AnaFilterError; the
    // chain's reader passes it on, so the record fails to read as a whole.
    virtual void Load(IIStream* stream);
    // Writes the parameter keys.
    virtual void SaveValues(IOStream* /*stream*/) const {}
    // Reads the value of one key; false when the key is not the filter's.
    virtual bool LoadValue(IIStream* /*stream*/, const CString& /*key*/) { return false; }
    // Filters the whole array in place; work (the final array) may be used freely.
    virtual void ApplyImage(double* /*values*/, double* /*work*/, int /*width*/, int /*height*/, FilterRun& /*run*/) {}
    // Filters for a spot, an area, a line: values is the object's working copy (image size),
    // final the final array, into which the filter writes the object's own pixels only.
    virtual void ApplyPoint(AnaObject& /*object*/, double* /*values*/, double* /*final*/, int /*width*/, int /*height*/,
                            FilterRun& /*run*/)
    {
    }
    virtual void ApplyArea(AnaObject& /*object*/, double* /*values*/, double* /*final*/, int /*width*/, int /*height*/,
                           FilterRun& /*run*/)
    {
    }
    virtual void ApplyLine(AnaObject& /*object*/, double* /*values*/, double* /*final*/, int /*width*/, int /*height*/,
                           FilterRun& /*run*/)
    {
    }
    // The correction parameters a correction filter holds; null for every other filter.
    virtual CCorrectParameterSet* GetCorrectParameterSet() { return nullptr; }

    // --- plain operations ---
    const ClassInfo* GetClassInfo() const { return m_info; }
    // The class's type id; -1 for a filter of no class.
    int GetTypeId() const { return m_info ? m_info->GetTypeId() : -1; }
    // Dispatches on the object: none -> ApplyImage (final as work); spots, lines and areas by
    // their base type; every other object leaves the arrays untouched.
    void Apply(AnaObject* object, double* values, double* final, int width, int height, FilterRun& run);
    // Adds "<name>:\n<message>" as an error to the system log; never interrupts the run.
    void ReportError(const CString& message) const;
    // Sends OnFilterChanged with this filter to the sinks (parameter setters call it).
    void NotifyChanged();

private:
    const ClassInfo* m_info;
};
} // namespace quarnet
