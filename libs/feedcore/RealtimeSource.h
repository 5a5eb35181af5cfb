#pragma once
// What the host does with a realtime source beyond its own operations.

#include "feedcore/ThermoImageSource.h"

#include <memory>

namespace quarnet
{
// Which camera of a source (0 for a single camera).
using ThermoImageSourceId = int;

// Destroys the source and sets the pointer to null; a null pointer is left alone. Buffers kept
// for the source (KeepBufferUntilDestroyed) go after it.
void Destroy(ThermoImageSource*& source);
// Keeps the buffer alive until the source is destroyed: a source keeps the buffer it was started
// with over a stop, so a host that gives a source back to its owner (a failed start) must not
// free that buffer while the source may still write into it.
void KeepBufferUntilDestroyed(ThermoImageSource* source, std::shared_ptr<ThermoWriteBuffer> buffer);
// Connects the source's camera again with the settings and starts it delivering into the buffer:
// stop, disconnect, connect, start. Nonzero when it delivers again.
int Reconnect(ThermoImageSource* source, ThermoImageSourceId id, const ThermoSourceSettings& settings,
              ThermoWriteBuffer* buffer);
// The name of the connected camera (property 3); empty when the source does not give one.
CString GetConnectedImagerName(ThermoImageSource* source);
// Whether the source answers the property with VARIANT_TRUE.
bool GetSourceBoolProperty(ThermoImageSource* source, e_ThermoImageSourceProperty property);
} // namespace quarnet
