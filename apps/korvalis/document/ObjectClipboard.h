#pragma once
// Analysis objects on the clipboard: the registered "thermo-objects" format holds a memory stream of
// object records, one after the other.

#include "win/Geometry.h"
#include "com/HGlobal.h"
#include "win/Types.h"

#include <vector>

namespace quarnet
{
class AnaObject;
class ThermoDoc;

// The registered format, made on first use and kept for the process.
UINT GetObjectClipboardFormat();
// Whether the clipboard offers a block of the format.
bool IsObjectClipboardAvailable();

// The records of the objects (those not persistent are left out) as a stream block; null when
// nothing could be written. The caller owns the block.
HGLOBAL WriteObjectBlock(const std::vector<AnaObject*>& objects);
// Puts the objects on the clipboard; false (clipboard unchanged) when nothing was written or the
// clipboard could not be opened.
bool CopyObjectsToClipboard(const std::vector<AnaObject*>& objects);

// Pastes a stream block into the document: the objects read before a damaged or unknown record are
// kept. In place, copies landing on an object of their type move on by the paste offset; otherwise
// the first object's centre goes to viewPoint. Labels follow their pasted objects. Returns the
// pasted objects in stream order.
std::vector<AnaObject*> PasteObjectBlock(ThermoDoc* document, const void* data, size_t size, bool inPlace,
                                         CPoint viewPoint);
// The same from the clipboard; nothing when it does not offer the format.
std::vector<AnaObject*> PasteObjectsFromClipboard(ThermoDoc* document, bool inPlace, CPoint viewPoint);
} // namespace quarnet
