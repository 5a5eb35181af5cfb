/*
 * Turns shell menu verbs into command ids by searching one constant table, which both lookups
 * share.
 */
#include "olvex/OvShellMenuIdMapper.h"

namespace quarnet
{
namespace
{
struct VerbId
{
    const char* verb;
    int id;
};
// Ids may repeat: paste and paste_group both give 57637.
constexpr VerbId kVerbs[] = {
    {"copy", 57634},   {"cut", 57635},       {"paste", 57637}, {"paste_group", 57637}, {"disconnect_visual", 53363},
    {"delete", 53355}, {"properties", 53357}};
} // namespace

BOOL COvShellMenuIdMapper::MapVerb(const CString& verb, int* commandId) const
{
    for (const VerbId& v : kVerbs)
        if (verb == v.verb)
        {
            // A null pointer only tests the verb; an unknown verb leaves the target unchanged.
            if (commandId)
                *commandId = v.id;
            return TRUE;
        }
    return FALSE;
}

UINT COvShellMenuIdMapper::GetCommandId(const CString& verb)
{
    int id = 0;
    // No table entry may use id 0, which means not found here.
    return MapVerb(verb, &id) ? static_cast<UINT>(id) : 0;
}

COvShellMenuIdMapper& GetOvShellMenuIdMapper()
{
    static COvShellMenuIdMapper mapper;
    return mapper;
}
} // namespace quarnet
