// The document tells every change of its coordinate system as application message 35.
#include "basalt/CoordinateSystem.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/AppMessage.h"
#include "korvalis/shell/AppMessageSubscriber.h"

#include <gtest/gtest.h>

#include <memory>

using namespace quarnet;

namespace
{
// Counts message 35 from any sender and keeps the last sender, so a test can check both the number
// of messages and their origin.
class CoordinateRecorder : public AppMessageSubscriber
{
public:
    CoordinateRecorder() : AppMessageSubscriber(2) {}
    void OnAppMessage(const AppMessage& m) override
    {
        if (m.code == AppMsg::CoordinateSystemChanged)
        {
            ++count;
            source = m.source;
        }
    }
    int count = 0;
    AppMessageSender* source = nullptr;
};
} // namespace

TEST(ThermoDocCoordinateSystem, EachCalibrationChangeIsMessage35FromTheDocument)
{
    // Created before the document and destroyed after it, so it also hears what the document sends
    // while it is built and torn down. The count of 1 after the first calibration shows that
    // building it sent nothing.
    CoordinateRecorder recorder;
    CCoordinateSystem* system = nullptr;
    {
        auto doc = std::make_unique<ThermoDoc>();
        system = doc->GetCoordinateSystem();
        ASSERT_NE(system, nullptr);
        // The document and the owner of its analysis objects must share one system, or a
        // calibration would miss the objects.
        ASSERT_EQ(system, doc->GetAnaObjectOwner()->GetCoordinateSystem());

        ASSERT_TRUE(system->SetCoordinateSystem(0.5, 0.5, CCoordinateSystem::unitMillimeter));
        EXPECT_EQ(recorder.count, 1);
        EXPECT_EQ(recorder.source, static_cast<AppMessageSender*>(doc.get()));

        EXPECT_FALSE(system->SetCoordinateSystem(0, 0.5, CCoordinateSystem::unitMillimeter));
        EXPECT_EQ(recorder.count, 1) << "a refused calibration changes nothing";

        system->SetAutoCoordinateSystem(0);
        EXPECT_EQ(recorder.count, 2);
    }
    // The document is gone here and the system pointer with it; the unchanged count shows that its
    // destruction sent no message.
    EXPECT_EQ(recorder.count, 2);
}
