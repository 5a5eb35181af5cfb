#pragma once
// What a child window of a kind owns to take part in the placement memory: it answers the census
// of its kind with its normal rectangle, applies a remembered place, and passes its messages on so
// the memory learns when the user has finished moving or sizing it. The census taker collects the
// answers of one census.

#include "korvalis/shell/AppMessageSender.h"
#include "korvalis/shell/AppMessageSubscriber.h"
#include "korvalis/shell/WindowPlaceInfo.h"
#include "win/Types.h"

#include <vector>

namespace quarnet
{
class MdiChildFrame;

// Window kinds of the placement memory.
namespace WindowKind
{
enum : int32_t
{
    ThermogramFrame = 2,
    PreviewPicture = 5,
    Diagram = 6,
    EnhancedStatistics = 10,
    Image3D = 11,
};
} // namespace WindowKind

class WindowWithPlaceFinder : public AppMessageSender
{
public:
    struct Answer
    {
        MdiChildFrame* frame = nullptr;
        WindowPlaceInfo place;
    };

    // Sends the census (message 43, param the kind, itself as source) for immediate delivery.
    void TakeCensus(int32_t kind);
    void AddAnswer(MdiChildFrame* frame, const WindowPlaceInfo& place) { m_answers.push_back(Answer{frame, place}); }
    const std::vector<Answer>& GetAnswers() const { return m_answers; }

private:
    std::vector<Answer> m_answers;
};

class WindowWithPlace : public AppMessageSubscriber
{
public:
    // The frame is not owned and must outlive this object.
    WindowWithPlace(MdiChildFrame* frame, int32_t kind);
    ~WindowWithPlace() override;

    // Answers censuses of its own kind (code 43 from a census taker); ignores everything else.
    void OnAppMessage(const AppMessage& message) override;
    // The frame's normal (restored) rectangle from its window placement.
    virtual void GetNormalRect(RECT& rect) const;
    // Moves (and, with applySize, sizes) the frame to the place, snapped to the grid, and keeps it
    // inside the main window (a child window) or the work area.
    virtual void PlaceWindow(const WindowPlaceInfo& place);

    // The placement memory's OnFrameMessage for this window's kind: true after a move or size.
    bool OnFrameMessage(UINT message);

    MdiChildFrame* GetFrame() const { return m_frame; }
    int32_t GetKind() const { return m_kind; }

    int32_t applySize = 1;                // 0: PlaceWindow keeps the window's size
    int32_t placeInParentCoordinates = 1; // 0: a child window's place is in screen coordinates

protected:
    void AnswerCensus(const AppMessage& message);

private:
    MdiChildFrame* m_frame;
    int32_t m_kind;
};
} // namespace quarnet
