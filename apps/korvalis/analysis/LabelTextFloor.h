#pragma once
// The smallest size the labels' text takes while a picture of a fixed size is drawn. A label's
// text follows the zoom of the picture it is drawn in, so an image shrunk to fit a report's
// picture would shrink its labels below reading; while a floor lives, the text is at least that
// share of the GUI font. Main thread only; floors nest.

namespace quarnet
{
class LabelTextFloor
{
public:
    explicit LabelTextFloor(double minimumScale);
    ~LabelTextFloor();
    LabelTextFloor(const LabelTextFloor&) = delete;
    LabelTextFloor& operator=(const LabelTextFloor&) = delete;

    // The share of the GUI font below which no label's text goes now; 0 without a floor.
    static double Current();

private:
    double m_previous;
};
} // namespace quarnet
