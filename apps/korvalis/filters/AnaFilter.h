#pragma once
// Filters rewrite temperatures of a thermogram or of one analysis object. Each filter class is
// described by one class info, a function-local singleton of the class, registered under its
// persistent tag during static construction so that stored filter chains can be read back. The
// registry is built on first use and never destroyed, so class infos may unregister at any point of
// the process's exit.

#include "basalt/RefCount.h"
#include "win/String.h"

#include <vector>

namespace quarnet
{
class AnaObject;
class CCorrectParameterSet;
class CThermo;
class IIStream;
class IOStream;

// What filters may reach outside the thermogram (other images, the document); nothing here.
class FilterOutsideAccess
{
public:
    virtual ~FilterOutsideAccess() = default;
};
class FilterOutsideAccessNull : public FilterOutsideAccess
{
};

class AnaFilter : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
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

        // Enters the class info under its tag; one with the same tag is replaced.
        static void Register(ClassInfo* info);
        // Removes the entry with the class info's tag (when it is that class info).
        static void Unregister(ClassInfo* info);
        // The class info registered under exactly that tag, or null.
        static ClassInfo* FindByTag(const CString& tag);
        // The registered tags in byte order.
        static std::vector<CString> GetRegisteredTags();
        // A filter of the class to read its stored record into, built for the thermogram; null
        // when the class cannot make one.
        virtual AnaFilter* CreateForLoad(const CThermo* /*thermo*/) const { return nullptr; }
    };

    ~AnaFilter() override = default;

    // The class the filter belongs to; null for a filter of no registered class.
    virtual const ClassInfo* GetClassInfo() const { return nullptr; }
    // The filter's own composite (its keys) and reading it back; the record name is the tag.
    virtual void Save(IOStream* /*stream*/) const;
    virtual void Load(IIStream* /*stream*/);
    // The correction parameters a correction filter holds; null for every other filter.
    virtual CCorrectParameterSet* GetCorrectParameterSet() { return nullptr; }

    // The filter's type id: its class's, -1 for a filter of no registered class.
    virtual int GetTypeId() const;
    // Whether the filter uses the values of an analysis object: any (all set) or the one of that
    // type and index.
    virtual bool RefersToObject(int /*all*/, int /*type*/, int /*index*/) const { return false; }
    // Running the filter: over the whole image, or over one analysis object. The defaults leave
    // the values as they are.
    virtual void ApplyToImage(CThermo& /*thermo*/, FilterOutsideAccess* /*access*/) {}
    virtual void ApplyToObject(AnaObject& /*object*/, CThermo& /*thermo*/, FilterOutsideAccess* /*access*/,
                               int /*flag*/)
    {
    }
};

// Filters that run take no extra base: every filter can run.
using AnaFilterRun = AnaFilter;
} // namespace quarnet
