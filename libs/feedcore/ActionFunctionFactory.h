#pragma once
// Makers of automation functions by type: the condition factory of the framework offers the
// condition types (ActionConditionFactory.h); a filtered factory offers another factory's types
// less some, for setups that cannot use them (a set of its own, without the session's
// measurements). Editors list the types, show their names and make new functions in a
// surrounding; the set's text form re-creates functions by type.

#include "basalt/RefCount.h"
#include "win/String.h"

#include <vector>

namespace quarnet
{
class ActionFunction;
class ActionFunctionSurrounding;

class ActionFunctionFactory : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    virtual CString GetName() const = 0;
    // Appends the type names, in the order editors offer them.
    virtual void GetTypeNames(std::vector<CString>& names) const = 0;
    // The translated name of a type as editors show it; empty for a type the factory does not
    // offer.
    virtual CString GetTypeDisplayName(const CString& type) const = 0;
    // A new function of the type with default settings, named by a name still free in the
    // surrounding (when given) and tied to it (ActionFunction::SetSurrounding). False, function
    // untouched, for a type the factory does not offer.
    virtual bool Create(const CString& type, ActionFunctionSurrounding* surrounding,
                        CRefcountPtr<ActionFunction>& function) const = 0;
    // A new function of the type under the given name (reading a stored set: the name is checked
    // by the set). False for a type the factory does not offer.
    virtual bool CreateNamed(const CString& type, const CString& name, ActionFunctionSurrounding* surrounding,
                             CRefcountPtr<ActionFunction>& function) const = 0;

protected:
    ~ActionFunctionFactory() override = default;
};

// Another factory's types less those filtered out.
class ActionFunctionFilteredFactory : public ActionFunctionFactory
{
public:
    // An empty name takes the inner factory's.
    explicit ActionFunctionFilteredFactory(ActionFunctionFactory* inner, const CString& name = CString());

    // The type is no longer offered nor made (stored functions of it are skipped when read).
    void FilterOut(const CString& type);
    bool IsFilteredOut(const CString& type) const;

    CString GetName() const override;
    void GetTypeNames(std::vector<CString>& names) const override;
    CString GetTypeDisplayName(const CString& type) const override;
    bool Create(const CString& type, ActionFunctionSurrounding* surrounding,
                CRefcountPtr<ActionFunction>& function) const override;
    bool CreateNamed(const CString& type, const CString& name, ActionFunctionSurrounding* surrounding,
                     CRefcountPtr<ActionFunction>& function) const override;

private:
    CRefcountPtr<ActionFunctionFactory> m_inner;
    CString m_name;
    std::vector<CString> m_filteredOut;
};

// A name free in the surrounding made of the base and the lowest number from 1 ("Condition1");
// the base alone without a surrounding.
CString MakeFreeActionFunctionName(ActionFunctionSurrounding* surrounding, const CString& base);
} // namespace quarnet
