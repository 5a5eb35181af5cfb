#pragma once
// Objects that write themselves to record streams and read themselves back. A persistent object
// is written as one record named by its factory's tag (its persist id); a composite object's
// records may come in any order, may be missing and may repeat, and records it does not know are
// skipped, so files of newer code load in older code and the reverse.

#include "basalt/Stream.h"
#include "win/String.h"

#include <vector>

namespace quarnet
{

class IPersistent;

class IPersistentFactory
{
public:
    virtual ~IPersistentFactory() = default;
    // The tag under which the objects' records are written.
    virtual CString GetPersistID() const = 0;
    virtual IPersistent* CreateEmptyObject(void* context) = 0;
    virtual void DeleteEmptyObject(IPersistent* object) = 0;

    // The process-wide registry of factories by tag, so that a stream naming a tag re-creates an
    // object of its class. Factories register during static construction and unregister when they
    // are destroyed; the registry itself is never destroyed, so a factory may unregister at any
    // point of the process's exit. A second factory with the same tag replaces the first.
    static void Registry(IPersistentFactory* factory);
    // Removes the factory (only when it is the one registered under its tag).
    static void Unregistry(IPersistentFactory* factory);
    // The factory registered under exactly that tag, or null.
    static IPersistentFactory* Find(const CString& tag);
    // A new object of the factory's class read from the stream whose record name was already read;
    // the object is deleted again when reading throws.
    static IPersistent* Create(IPersistentFactory* factory, IIStream* stream, void* context);
    // The registered tags in byte order.
    static std::vector<CString> GetRegisteredTags();
};

// A factory that registers itself under the tag of class T for its own lifetime. T is default
// constructible and derives from IPersistent.
template <class T> class CPersistentFactoryT : public IPersistentFactory
{
public:
    explicit CPersistentFactoryT(const char* tag) : m_tag(tag) { IPersistentFactory::Registry(this); }
    ~CPersistentFactoryT() override { IPersistentFactory::Unregistry(this); }
    CPersistentFactoryT(const CPersistentFactoryT&) = delete;
    CPersistentFactoryT& operator=(const CPersistentFactoryT&) = delete;

    CString GetPersistID() const override { return m_tag; }
    IPersistent* CreateEmptyObject(void*) override { return new T; }
    void DeleteEmptyObject(IPersistent* object) override { delete object; }

private:
    CString m_tag;
};

class IPersistent
{
public:
    virtual ~IPersistent() = default;
    virtual IPersistentFactory* GetFactory() const { return m_factory; }
    virtual int IsComposite() const = 0;
    // The tag record (when there is a factory with a tag), then SaveNoTag.
    virtual void Save(IOStream* stream) const;
    // The value alone: a composite of SaveImpl's records, or SaveImpl's bare value.
    virtual void SaveNoTag(IOStream* stream) const;
    // Reads the value of the record whose tag the caller has read; records LoadImpl does not
    // take are skipped.
    virtual void Load(IIStream* stream);
    // Reads the object's own record: the tag must be the object's persist id.
    virtual void LoadKnown(IIStream* stream);
    virtual void SaveImpl(IOStream* stream) const = 0;
    // Reads the value of the named record and returns non-zero, or 0 for a name it does not know.
    virtual int LoadImpl(IIStream* stream, const CString& name) = 0;

protected:
    IPersistentFactory* m_factory = nullptr;
};

// A persistent object that is its own factory: the factory part answers the class's tag and hands
// out the object itself. I is IPersistent or an interface derived from it.
template <class I> class IPersistentStaticImpl : public I
{
public:
    IPersistentStaticImpl() : m_factoryPart(this) { this->m_factory = &m_factoryPart; }
    IPersistentStaticImpl(const IPersistentStaticImpl& other) : I(other), m_factoryPart(this)
    {
        this->m_factory = &m_factoryPart;
    }
    IPersistentStaticImpl& operator=(const IPersistentStaticImpl& other)
    {
        I::operator=(other);
        this->m_factory = &m_factoryPart;
        return *this;
    }

    // The tag of the class's records, for example "palscale_info".
    virtual CString GetPersistID() const = 0;

    IPersistentFactory* GetFactory() const override { return const_cast<FactoryPart*>(&m_factoryPart); }
    int IsComposite() const override { return 1; }

private:
    class FactoryPart : public IPersistentFactory
    {
    public:
        explicit FactoryPart(IPersistentStaticImpl* owner) : m_owner(owner) {}
        CString GetPersistID() const override { return m_owner->GetPersistID(); }
        IPersistent* CreateEmptyObject(void* /*context*/) override { return m_owner; }
        void DeleteEmptyObject(IPersistent* /*object*/) override {}

    private:
        IPersistentStaticImpl* m_owner;
    };
    FactoryPart m_factoryPart;
};

typedef IPersistentStaticImpl<IPersistent> IPersistentStatic;

class IGettingDirty
{
public:
    virtual ~IGettingDirty() = default;
    virtual int IsDirty() const = 0;
    virtual void SetDirty(int dirty) = 0;
};

class CGettingDirtyImpl : public IGettingDirty
{
public:
    int IsDirty() const override { return m_dirty; }
    void SetDirty(int dirty) override { m_dirty = dirty; }

private:
    int m_dirty = 0;
};

} // namespace quarnet
