// Fuzz target of the values that travel between processes: the input is a message payload
// holding VARIANTs, read as the serving side reads a call's arguments. Damaged input must be
// refused, never read past its end or allowed to make huge allocations.
#include "com/detail/Channel.h"

#include <cstdint>

using quarnet::com::detail::Connection;
using quarnet::com::detail::Reader;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A connection without a peer: references to objects of the peer read into proxies whose
    // calls fail at once.
    auto connection = std::make_shared<Connection>(-1, Connection::Role::Server, nullptr, 0);
    Reader r(data, size);
    for (int i = 0; i < 16 && r.Ok() && !r.AtEnd(); ++i)
    {
        VARIANT v;
        if (!connection->ReadVariant(r, v))
            break;
        VariantClear(&v);
    }
    connection->Abort();
    return 0;
}
