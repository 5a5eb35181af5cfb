#pragma once
// The record carried by the application message bus, and the codes the program sends on it.

#include <cstdint>

namespace quarnet
{
class AppMessageSender;

// Copied by value into every delivery. `source` is the sender that counts as the originator;
// receivers compare it with the sender part of a known object to tell whose message it is.
struct AppMessage
{
    int32_t code = 0;
    int32_t param = 0;
    void* data = nullptr;
    AppMessageSender* source = nullptr;
};

// Message codes. Codes 0, 20, 44, 48, 49 and 50 are not used. "Document" is the thermogram
// document; where it is the source, receivers compare the source with its sender part.
namespace AppMsg
{
enum : int32_t
{
    ImagesInserted = 1,           // images were inserted into the image set
    ImagesRemoving = 2,           // images of the image set are about to be removed
    ImagesRemoved = 3,            // images were removed from the image set
    SortOrderChanged = 4,         // the sort order of the image set changed
    WorkflowChanged = 5,          // the image set got another workflow
    FrameIndexChanged = 6,        // param: the document's new current frame index
    TrendCursorMoving = 7,        // data: the cursor time; other trend windows stop following frames
    TrendCursorPlaced = 8,        // data: the cursor time
    ImageSetClearing = 9,         // the image set is about to be cleared (only when it holds images)
    ImageSetCleared = 10,         // the image set was cleared
    CollectionWriting = 11,       // extra sections go into the collection's "voluntary_storage"
    CollectionReadBegin = 12,     // reading of an analysis collection into the document begins
    CollectionRead = 13,          // param: 0 after a successful read, 1 after a failed one
    CollectionResetting = 14,     // the document's analysis collection is being reset
    CollectionReset = 15,         // the document's analysis collection was reset
    FramePresented = 16,          // param: 1 for a live or paced playback frame, 0 for a plain selection
    PictureReplaced = 17,         // the document's picture was replaced (sent before 16 and 6)
    FrameLeaving = 18,            // the current frame is about to be left
    FrameLeft = 19,               // the current frame was left; the document then has none
    Idle = 21,                    // param: the idle count of the main loop
    ModeChanged = 22,             // param: the new mode (0 analysis, 1 realtime, 2 subtraction, 3 composition)
    FirstFramePresenting = 23,    // the first frame of a new or restarted image set is about to be presented
    FirstFramePresented = 24,     // the first-frame step of a new or restarted image set is done
    ImageSetRestarted = 25,       // the image set is being cleared; the document drops its current frame
    ObjectAdded = 26,             // data: the object; param 1 while more objects of the batch follow
    ObjectChanged = 27,           // data: the object or null for the image; param 2 after filter or correction changes
    ObjectTracking = 28,          // data: the object; an intermediate step of the selection tool, in place of 27
    CurrentObjectChanged = 29,    // data: the new current object
    ObjectRemoving = 30,          // data: the object; param 1 while more objects of the batch follow
    ObjectRemoved = 31,           // data: the removed object; param as 30
    ObjectsRenumbered = 32,       // data: the current object
    LineMarkersChanged = 33,      // data: the marker or line; param 0 to 3
    DiagramObjectChanged = 34,    // data: the object a diagram command produced or changed
    CoordinateSystemChanged = 35, // the document's length calibration changed
    ObjectsConnected = 36,        // sent in pairs: param 0 with one object, then param 1 with the other
    ObjectsDisconnected = 37,     // sent in pairs as 36
    PictureRefiltered = 38,       // param: 1 when the whole image was recomputed
    IdleAfterPresent = 39,        // the first idle moment after a frame was presented or refiltered (deferred)
    SpotSeekChanged = 40,         // data: the spot object that changed how it seeks extreme values
    ExtremaRecreated = 41,        // the hot and cold spot objects were recreated
    ChildWindowChanged = 42,      // param: created (0), destroyed (1) or retitled (2)
    WindowCensus = 43,            // param: the kind of window wanted; answers go to the source's list
    ViewTransformChanged = 45,    // the document's view transform changed
    VisualLayerChanged = 46,      // the visual-layer alignment of the document changed
    PreviewPictureShown = 47,     // param: shown (1) or closing (2)
    ReferenceTemperatureChanged = 51,
    CompositeOrMaskChanged = 52, // the composite image or image mask changed through a document command
    VisibleAreaChanged = 53,     // the visible part of the thermogram view changed
    LiveSupplyAttached = 54,     // a live realtime supply was attached to the document
    LiveSupplyDetaching = 55,    // the live realtime supply of the document is about to be detached
};
} // namespace AppMsg
} // namespace quarnet
