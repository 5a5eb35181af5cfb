#pragma once
// The image information of a measurement as properties: what the inspector shows for the image
// itself (file, camera, size, emissivity, ambient temperature, the temperatures of the image and
// its date). Emissivity and ambient temperature are editable; an edit changes the thermogram and
// can be undone through the measurement's undo manager. The colourer tells the inspector which
// values to show in the warning colour (a value the camera could not have measured). The dew
// point follows from the air temperature and the relative humidity.

#include "basalt/PropImpl.h"
#include "win/Types.h"

#include <memory>
#include <vector>

namespace quarnet
{
class CMeasurement;

// Colours of property values in an inspector.
class IOvPropertyColorer
{
public:
    virtual ~IOvPropertyColorer() = default;
    // The text colour of the property's value (0x00BBGGRR); false: the inspector's own.
    virtual bool GetValueColor(const IProp* prop, COLORREF& color) const = 0;
};

class COvKaloImageInfo : public CPropCompositeImpl<IPropComposite>
{
public:
    // Tags of the children.
    static constexpr const char* kFile = "file";
    static constexpr const char* kCamera = "camera";
    static constexpr const char* kSize = "size";
    static constexpr const char* kEmissivity = "emissivity";
    static constexpr const char* kAmbient = "ambient";
    static constexpr const char* kAirTemperature = "air_temperature";
    static constexpr const char* kHumidity = "humidity";
    static constexpr const char* kDewPoint = "dew_point";
    static constexpr const char* kMinimum = "minimum";
    static constexpr const char* kMaximum = "maximum";
    static constexpr const char* kDate = "date";

    explicit COvKaloImageInfo(CMeasurement& measurement);
    ~COvKaloImageInfo() override;

    int GetSubPropCount() const override;
    IProp* GetSubProp(int index) const override;
    // The values again from the thermogram (after a reload or an undo).
    void Refresh();
    // A corrected parameter changes what follows from it (the dew point, the temperatures).
    void OnSubPropEvent(const IProp* child, CPropEventData* childEvent) override;

    IOvPropertyColorer* GetPropertyColorer();
    CMeasurement& GetMeasurement() const { return m_measurement; }

private:
    class Colorer;
    struct Children;
    CMeasurement& m_measurement;
    std::unique_ptr<Children> m_children;
    std::unique_ptr<Colorer> m_colorer;
};
} // namespace quarnet
