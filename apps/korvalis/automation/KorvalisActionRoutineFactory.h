#pragma once
// The program's routine factory: the per-type factories of the registered routine types, asked in
// the order the types are offered (1 image subtraction, 2 snapshot, 3 e-mail, 4 P&T, 5 Python call
// and script). A new factory is built wherever one is needed; it takes the types registered at
// that time and shares nothing with other factories.
//
// How a type registers: its unit keeps one static ActionRoutineTypeRegistration with its place and
// a function that makes its per-type factory (an ActionRoutineFactory that knows that type's ids):
//
//     const ActionRoutineTypeRegistration kSnapshotType(KorvalisActionRoutineFactory::kOrderSnapshot,
//         [] { return CRefcountPtr<ActionRoutineFactory>(new ActionRoutineSnapshotFactory); });
//
// (The program keeps such a unit linked through KeepStaticRegistrations.)

#include "feedcore/ActionRoutineFactory.h"

#include <vector>

namespace quarnet
{
class KorvalisActionRoutine;

using ActionRoutineTypeFactoryMaker = CRefcountPtr<ActionRoutineFactory> (*)();

class KorvalisActionRoutineFactory : public ActionRoutineFactory
{
public:
    // Places of the types in the offered order.
    enum : int
    {
        kOrderImageSubtraction = 1,
        kOrderSnapshot = 2,
        kOrderEmail = 3,
        kOrderPTZ = 4,
        kOrderPython = 5,
    };

    // Made of the per-type factories registered now, by place.
    KorvalisActionRoutineFactory();
    // Made of the given per-type factories in the given order (tests, filtered editors).
    explicit KorvalisActionRoutineFactory(std::vector<CRefcountPtr<ActionRoutineFactory>> factories);
    ~KorvalisActionRoutineFactory() override;

    void GetTypeNames(std::vector<CString>& names) const override;
    CString GetTypeDisplayName(const CString& type) const override;
    bool Create(const CString& type, CRefcountPtr<ActionRoutine>& routine) const override;
    // Create, as a routine of this program (false also when the made routine is not one).
    bool CreateRoutine(const CString& type, CRefcountPtr<KorvalisActionRoutine>& routine) const;

    const std::vector<CRefcountPtr<ActionRoutineFactory>>& GetTypeFactories() const { return m_factories; }

    // Process-wide registry of the types (any thread; usually static construction). A second
    // registration at a place replaces the first; Unregister frees the place.
    static void RegisterTypeFactory(int order, ActionRoutineTypeFactoryMaker maker);
    static void UnregisterTypeFactory(int order);

private:
    std::vector<CRefcountPtr<ActionRoutineFactory>> m_factories;
};

// Registers a routine type for the lifetime of the object (a static of the type's unit).
class ActionRoutineTypeRegistration
{
public:
    ActionRoutineTypeRegistration(int order, ActionRoutineTypeFactoryMaker maker);
    ~ActionRoutineTypeRegistration();
    ActionRoutineTypeRegistration(const ActionRoutineTypeRegistration&) = delete;
    ActionRoutineTypeRegistration& operator=(const ActionRoutineTypeRegistration&) = delete;

private:
    int m_order;
};
} // namespace quarnet
