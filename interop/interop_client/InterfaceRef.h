#pragma once
// An interface pointer of another program's automation server that holds one reference: a copy
// adds one, a move takes it over, the holder's end releases it.

#include "com/ComError.h"

namespace quarnet::interop
{

template <class I> class InterfaceRef
{
public:
    explicit InterfaceRef(I* object = nullptr) : m_object(object)
    {
        if (m_object)
            m_object->AddRef();
    }
    InterfaceRef(const InterfaceRef& other) : InterfaceRef(other.m_object) {}
    InterfaceRef(InterfaceRef&& other) noexcept : m_object(other.m_object) { other.m_object = nullptr; }
    ~InterfaceRef()
    {
        if (m_object)
            m_object->Release();
    }
    InterfaceRef& operator=(const InterfaceRef&) = delete;

    I* Get() const { return m_object; }
    // The interface; a COM error E_POINTER when there is none.
    I* Checked() const
    {
        if (m_object == nullptr)
            _com_issue_error(E_POINTER);
        return m_object;
    }

private:
    I* m_object;
};

} // namespace quarnet::interop
