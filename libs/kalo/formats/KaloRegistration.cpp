/*
 * Builds the library's format objects as function-local statics and hands their addresses to the
 * places where lookups find them. Two entry points fill the registry with camera records, image
 * types and sequence factories, mostly through the templates Register and RegisterKeyed; the third
 * appends photo types to the separate visual-type list. Each entry point has its own once_flag, so
 * running one does not stand in for another. The position of a line is part of the behaviour,
 * since detection depends on it together with the order keys.
 */
#include "kalo/formats/KaloRegistration.h"

#include "kalo/formats/avio_dias/KaloCameraDIAS.h"
#include "kalo/formats/avio_dias/KaloCameraLSF.h"
#include "kalo/formats/avio_dias/KaloCameraTVS.h"
#include "kalo/formats/avio_dias/KaloSqDIAS.h"
#include "kalo/formats/avio_dias/KaloSqTVS.h"
#include "kalo/formats/avio_dias/KaloTypeDIAS.h"
#include "kalo/formats/avio_dias/KaloTypeLSF.h"
#include "kalo/formats/avio_dias/KaloTypeTVS100.h"
#include "kalo/formats/avio_dias/KaloTypeTVS2000.h"
#include "kalo/formats/avio_dias/KaloTypeTVS2000i.h"
#include "kalo/formats/avio_dias/KaloTypeTVS600.h"
#include "kalo/formats/avio_dias/KaloTypeTVS8500.h"
#include "kalo/formats/flir_nec/KaloCameraFLIR.h"
#include "kalo/formats/flir_nec/KaloCameraNEC.h"
#include "kalo/formats/flir_nec/KaloSqFLIR_OCX.h"
#include "kalo/formats/flir_nec/KaloSqFlirFFF.h"
#include "kalo/formats/flir_nec/KaloSqNEC.h"
#include "kalo/formats/flir_nec/KaloTypeFLIR_OCX.h"
#include "kalo/formats/flir_nec/KaloTypeFlirAFF.h"
#include "kalo/formats/flir_nec/KaloTypeFlirFFF.h"
#include "kalo/formats/flir_nec/KaloTypeNEC.h"
#include "kalo/formats/other/KaloCameraJenoptikVarioCAM.h"
#include "kalo/formats/other/KaloCameraOtherMakes.h"
#include "kalo/formats/other/KaloCameraSAT.h"
#include "kalo/formats/other/KaloSqIRCamerasSBF.h"
#include "kalo/formats/other/KaloSqJenoptikIRB.h"
#include "kalo/formats/other/KaloSqOptris.h"
#include "kalo/formats/other/KaloTypeDali.h"
#include "kalo/formats/other/KaloTypeIRCamerasSBF.h"
#include "kalo/formats/other/KaloTypeIrisys.h"
#include "kalo/formats/other/KaloTypeJenoptikIRB.h"
#include "kalo/formats/other/KaloTypeOptris.h"
#include "kalo/formats/other/KaloTypeSAT.h"
#include "kalo/formats/other/KaloTypeTestoT880.h"
#include "kalo/formats/other/KaloTypeTestoT890.h"
#include "kalo/formats/other/KaloTypeZynus.h"
#include "kalo/formats/other/VisualTypeSAT.h"
#include "kalo/formats/tcr/KaloCameraTCR.h"
#include "kalo/formats/tcr/KaloCameraTCR_Lumivar.h"
#include "kalo/formats/tcr/KaloTypeLumivar.h"
#include "kalo/formats/tcr/KaloTypeTCR.h"
#include "kalo/formats/tcr/KaloTypeTCRDelcaro.h"
#include "kalo/formats/tcr/KaloTypeTCROstrane.h"
#include "kalo/formats/tcr/KaloTypeTCRViroka.h"
#include "kalo/formats/tcr/KaloTypeTCRVomtar.h"
#include "kalo/types/KaloCameraRecords.h"
#include "kalo/types/KaloRegistry.h"
#include "kalo/types/KaloSqCandid.h"
#include "kalo/types/KaloTypeCMap.h"
#include "kalo/types/KaloTypeComposition.h"
#include "kalo/types/KaloTypeDrastic.h"
#include "kalo/types/KaloTypeSuperFrame.h"
#include "kalo/types/KaloTypeVEGray.h"
#include "kalo/types/VisualType.h"

#include <mutex>

namespace quarnet
{

namespace
{
// An object whose registry order key the registrar chooses.
template <class T, int Key> class CKeyed : public T
{
public:
    // T's constructor has finished by now, so this key replaces whatever key T gave itself. It is
    // also set before the object reaches the registry, because RegisterObject is called after
    // construction. The "this->" is required: SetOrderKey comes from a base that depends on the
    // template parameter.
    CKeyed() { this->SetOrderKey(Key); }
};

// One registrar per registered class: its object is built on the first call and lives until the
// process ends; every call enters it into the registry (which keeps each object once).
template <class T> void Register()
{
    // Each T has its own static, so a repeated call for the same class passes the same address,
    // which is what lets the registry recognise a duplicate. T needs a default constructor; a
    // class built with an argument needs a function of its own, as RegisterNEC shows.
    static T object;
    RegisterObject(&object);
}

template <class T, int Key> void RegisterKeyed()
{
    // CKeyed<T, Key> is a different class from T and therefore has a different static object.
    // Calling both Register<T> and RegisterKeyed<T, 1> would enter two objects for one format, so
    // use one or the other.
    Register<CKeyed<T, Key>>();
}

void RegisterNEC()
{
    // The constructor argument rules out Register<T>. The object must still be static, since the
    // registry is given its address and uses it after this function returns.
    static CKaloTypeNEC type(1);
    RegisterObject(&type);
}
} // namespace

// Takes no arguments and reports nothing. A new own format gets its line in this list, at the
// place where detection should try it among objects with the same order key.
void RegisterBuiltinTypes()
{
    static std::once_flag once;
    // Callers that arrive during the first run wait until it has finished, so they return to a
    // filled registry. If the body throws, the flag stays unset and the next call starts again
    // from the top; objects entered before the exception are then passed with the same addresses
    // and are not doubled.
    std::call_once(once,
                   []
                   {
                       Register<CKaloCameraComposition>();
                       Register<CKaloTypeComposition>();
                       // This object belongs to its accessor, so its address is entered directly.
                       // Register would build a second, separate object. The same holds for
                       // GetKaloTypeDrastic and GetKaloSqCandidFactory below.
                       RegisterObject(&GetKaloTypeSuperFrame());
                       Register<CKaloCameraAny>();
                       Register<CKaloTypeCMap>();
                       RegisterObject(&GetKaloTypeDrastic());
                       Register<CKaloCameraSample>();
                       Register<CKaloTypeSample>();
                       // The grey-scale camera gets the same key, 1000, that CKaloTypeVEGray on
                       // the next line brings along itself. If one of the two keys changes, check
                       // the other, because grey-scale pictures must stay last.
                       RegisterKeyed<CKaloCameraGrayScale, 1000>();
                       Register<CKaloTypeVEGray>(); // key 1000 of its own
                       RegisterObject(&GetKaloSqCandidFactory());
                       Register<CKaloCameraDIAS_VIEW100>();
                       Register<CKaloCameraDIAS_VIEW256>();
                       Register<CKaloCameraDIAS_VIEW320>();
                       Register<CKaloCameraDIAS_LINE128>();
                       Register<CKaloCameraDIAS_LINE256>();
                       Register<CKaloCameraDIAS_HZK160>();
                       Register<CKaloCameraDIAS_HZK256>();
                       Register<CKaloTypeDIAS>();
                       Register<CKaloCameraMIDAS>();
                       Register<CKaloTypeDIASx>();
                       // For sequences it is the nested factory class that is registered, not the
                       // reader. The factory object lives for the whole process and creates a
                       // reader when a file is opened.
                       Register<CKaloSqDIAS::factory>();
                       Register<CKaloSqDIASx::factory>();
                       Register<CKaloCameraLSF>();
                       Register<CKaloTypeLSF>();
                       Register<CKaloCameraThermalertMP50>();
                       Register<CKaloCameraTVS100>();
                       Register<CKaloTypeTVS100>();
                       Register<CKaloCameraTVS2000MK2>();
                       Register<CKaloTypeTVS2000>();
                       Register<CKaloCameraTVS2000MK1>();
                       Register<CKaloTypeTVS2000i>();
                       Register<CKaloCameraTVS600>();
                       Register<CKaloTypeTVS600>();
                       Register<CKaloCameraTVS700>();
                       Register<CKaloTypeTVS700>();
                       Register<CKaloCameraTVS200>();
                       Register<CKaloCameraTVS500>();
                       Register<CKaloCameraTVS8500>();
                       Register<CKaloTypeTVS8500>();
                       Register<CKaloSqTVS::factory>();
                   });
}

// Independent of RegisterBuiltinTypes in code, yet the order of the two calls counts, as it
// decides how objects with equal keys follow one another in the registry.
void RegisterVendorTypes()
{
    // Without a guard a second call would be harmless for the registry, which keeps each object
    // once, but the guard keeps the whole sequence a one-time step like the other entry points.
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       Register<CKaloCameraDali>();
                       Register<CKaloTypeDali>();
                       // Camera records do not have to precede the image types in this list: here
                       // two image types come before CKaloCameraFLIR. Do not regroup the lines for
                       // tidiness, since moving an image type or a factory can change which one is
                       // asked first about a file.
                       Register<CKaloTypeFlirAFF>();
                       Register<CKaloTypeFlirFFF>();
                       Register<CKaloCameraFLIR>();
                       Register<CKaloCameraFLIR_OCX>();
                       // Key 1 is set from outside, so the class itself carries no sign of its
                       // place in the order. Its sequence factory below gets the same key, and
                       // replacing either line by plain Register would let the component compete
                       // with the other readers by position alone.
                       RegisterKeyed<CKaloTypeFLIR_OCX, 1>();
                       Register<CKaloSqFlirFFF::factory>();
                       // One reader with two factories: factory and factory2 are separate classes,
                       // so each gets its own static object and its own entry.
                       Register<CKaloSqFlirFFF::factory2>();
                       RegisterKeyed<CKaloSqFLIR_OCX::factory, 1>();
                       Register<CKaloCameraTCR_Lumivar>();
                       Register<CKaloTypeLumivar>();
                       Register<CKaloCameraTCR_Brisavo>();
                       Register<CKaloCameraTCR_Brisavo_T>();
                       Register<CKaloCameraTCR_Brisavo_320>();
                       Register<CKaloTypeTCR>();
                       // Keyed apart from CKaloTypeTCR on the line above, which keeps the key its
                       // class gives it. The key, not merely the neighbouring position, sets the
                       // order between the two.
                       RegisterKeyed<CKaloTypeTCR_BrisavoT, 1>();
                       Register<CKaloTypeTCRViroka>();
                       Register<CKaloCameraTCRVomtar>();
                       Register<CKaloTypeTCRVomtar>();
                       Register<CKaloCameraTCROstrane>();
                       Register<CKaloTypeTCROstrane>();
                       Register<CKaloTypeTCRDelcaro>();
                       Register<CKaloCameraSciCam>();
                       Register<CKaloTypeIRCamerasSBF>();
                       Register<CKaloSqIRCamerasSBF::factory>();
                       Register<CKaloTypeIrisys>();
                       Register<CKaloCameraIrisys>();
                       Register<CKaloCameraJenoptikVarioCAM>();
                       Register<CKaloTypeJenoptikIRB>();
                       Register<CKaloSqJenoptikIRB::factory>();
                       Register<CKaloCameraNEC_71XX>();
                       Register<CKaloCameraNEC_91XX>();
                       Register<CKaloCameraNEC_92XX_26XX>();
                       Register<CKaloCameraNecAvioF30>();
                       Register<CKaloCameraNecAvioG100>();
                       RegisterNEC();
                       Register<CKaloSqNEC::factory>();
                       Register<CKaloSqNEC_SVX::factory>();
                       Register<CKaloCameraOptris>();
                       Register<CKaloTypeOptris>();
                       Register<CKaloTypeOptrisTIFF>();
                       // Here the sequence factory alone is keyed; the Optris camera and the two
                       // image types above keep their own keys.
                       RegisterKeyed<CKaloSqOptris::factory, 1>();
                       Register<CKaloCameraSAT_HY6800>();
                       Register<CKaloTypeSAT_HY6800>();
                       Register<CKaloCameraSAT_HY6900>();
                       Register<CKaloCameraSAT_S160>();
                       Register<CKaloCameraSAT_S180>();
                       Register<CKaloCameraSAT_G90>();
                       Register<CKaloTypeSAT_HY6900>();
                       Register<CKaloTypeSAT_JPEG>();
                       Register<CKaloCameraTestoT880>();
                       Register<CKaloTypeTestoT880>();
                       Register<CKaloTypeTestoT890>();
                       Register<CKaloCameraZynusZIV>();
                       Register<CKaloCameraArtrayArtCam>();
                       Register<CKaloTypeZynus>();
                   });
}

// Visual types are kept in a plain vector instead of the registry, so neither order keys nor the
// registry's check for duplicates apply. The once_flag is what keeps the entries single.
void RegisterVendorVisualTypes()
{
    // A second append would make every lookup ask the SAT photo types twice.
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       // The list stores bare pointers and does not own these objects. As statics
                       // they outlive this lambda, so the pointers stay valid for later lookups.
                       static CVisualTypeSAT_CCD ccd;
                       static CVisualTypeSAT_CCD2 ccd2;
                       static CVisualTypeSAT_6000 sat6000;
                       // The reference matters: a copy of the vector would take the three entries
                       // and be discarded, leaving the shared list unchanged.
                       std::vector<CVisualType*>& types = GetVisualTypes();
                       // Appending puts the SAT types behind the entries already in the list, in
                       // the order CCD, CCD2, 6000.
                       types.push_back(&ccd);
                       types.push_back(&ccd2);
                       types.push_back(&sat6000);
                   });
}

} // namespace quarnet
