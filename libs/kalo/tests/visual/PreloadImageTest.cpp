// Preloaded images: choosing the kind for a file, reading the thermogram on demand, saving and
// exporting with another thermogram's parameters, and the annexes kept inside document streams
// or beside single files, with the ".bak" save that never loses the previous file.
#include "kalo/core/PreloadImage.h"

#include "basalt/CustomException.h"
#include "basalt/IStreamBinary.h"
#include "basalt/Utils.h"
#include "kalo/core/AttachedPhoto.h"
#include "kalo/core/CorrectParameterSet.h"
#include "kalo/core/KaloVisualLayerInfo.h"
#include "kalo/core/StreamDocument.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/support/TestTypes.h"
#include "kalo/tests/visual/Fixtures.h"
#include "kalo/tests/visual/PhotoType.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloSqCandid.h"
#include "kalo/types/KaloTypeDrastic.h"
#include "win/Exception.h"
#include "win/FileSystem.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
using namespace quarnet;
using namespace quarnet::test;

CString PreloadPathIn(const TempDir& dir, const std::string& name)
{
    return CString(dir.File(name).c_str());
}

// Expected temperatures go through the current unit, so the checks hold whichever unit is set. The
// parameter is a copy, so the caller's value cannot change through the pointer handed to
// FromKelvin.
double Kelvin(double kelvin)
{
    return CurrentTemperatureUnit().FromKelvin(&kelvin);
}

// True for a folder as well as for a file, since only the presence of attributes is asked.
bool Exists(const CString& path)
{
    return GetFileAttributes(path.GetString()) != INVALID_FILE_ATTRIBUTES;
}

// ASSERT_EQ in a helper leaves only the helper, so a failed chmod marks the test as failed but the
// test runs on. On POSIX systems the mode of a file does not stop its renaming or removal, which
// depend on the folder. The refusals that the save tests expect must therefore come from code that
// looks at the mode.
void MakeReadOnly(const CString& path, bool readOnly = true)
{
    ASSERT_EQ(chmod(path.GetString(), readOnly ? 0444 : 0644), 0);
}

// A linear thermogram of 4 x 3 pixels, raw 2900 + 5i (290 K and up).
CRefcountPtr<CThermo> LinearThermo()
{
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    thermo->m_typeId = kLinearTypeId;
    thermo->m_cameraId = kLinearCameraId;
    thermo->m_width = 4;
    thermo->m_height = 3;
    thermo->m_valueFlags = CThermo::vfTemperatureMetric;
    // The date and its presence bit are set together. Tests look for this exact value again after
    // a trip through a document and through a sequence.
    thermo->m_dateTime = 45123.25;
    thermo->m_presence |= CThermo::pfDateTime;
    // EXPECT rather than ASSERT, because an ASSERT macro can only be used in a function that
    // returns void.
    EXPECT_TRUE(thermo->AllocRawData());
    // The last pixel, i = 11, is 2900 + 55 = 2955, that is 295.5 K. LoadThermo's test checks that
    // pixel.
    for (int i = 0; i < 12; ++i)
        thermo->m_raw[i] = static_cast<WORD>(2900 + 5 * i);
    return thermo;
}

// A document stream holding the thermogram in the universal type's record, with extra records of
// the test in front of it.
CString WriteDocument(const TempDir& dir, const std::string& name, const Writer& annexes = {})
{
    CRefcountPtr<CThermo> thermo = LinearThermo();
    const CString path = WriteStream(dir, name,
                                     [&](IOStream& out)
                                     {
                                         // The layout is an outer "zvk_document" composite that
                                         // holds the annex records, if there are any, and then a
                                         // composite named after the universal type with the
                                         // "image" record in it.
                                         Composite(out, "zvk_document",
                                                   [&](IOStream& o)
                                                   {
                                                       // The default argument is an empty writer, and
                                                       // calling an empty std::function would throw. With
                                                       // the annexes in front, a reader has to get past
                                                       // unrelated records before it reaches the
                                                       // thermogram.
                                                       if (annexes)
                                                           annexes(o);
                                                       CKaloType& universal = GetKaloTypeDrastic();
                                                       Composite(o, universal.GetName().GetString(),
                                                                 [&](IOStream& t)
                                                                 {
                                                                     // The tag must go out before Save, which writes the
                                                                     // thermogram to the same stream behind it.
                                                                     t.BeginRecordOut("image");
                                                                     EXPECT_TRUE(universal.Save(thermo, &t, nullptr));
                                                                 });
                                                   });
                                     });
    SaveSeedOf("preload_image", "document_" + name, path);
    return path;
}

CString WriteLinear(const TempDir& dir, const std::string& name)
{
    // The same twelve raw values as LinearThermo, 2900 to 2955 in steps of 5, so a test can run
    // one set of expectations over a document and a single file.
    return WriteBytes(dir, name,
                      LinearImage(4, 3, {2900, 2905, 2910, 2915, 2920, 2925, 2930, 2935, 2940, 2945, 2950, 2955}));
}

// Takes over an exception caught by pointer: the text is copied out first, then the object is
// deleted. The pointer is dead afterwards, so a test has to read m_cause and the other fields
// before it calls this.
std::string ErrorText(CException* e)
{
    char text[500] = {};
    e->GetErrorMessage(text, sizeof text);
    e->Delete();
    return text;
}

// A host that records what it is handed.
class RecordingLoader : public ConnexionLoader
{
public:
    // The same tag that the tests write with IntRecord and that CollectionValue seeks; if they
    // differed, the collection in a stream would not be found.
    CString GetCollectionTag() override { return "plenarix_collection"; }
    CString GetPreviewTag() override { return "preview_picture"; }
    // The overload for streams, used for documents. Single files come through the path overload
    // below, so the field that was filled tells which way the collection came.
    void LoadCollection(IIStream* stream) override { collectionValue = stream->ReadInt(); }
    void LoadCollection(const CString& path) override { collectionPath = path; }
    void LoadPreview(IIStream* stream) override
    {
        ++previews;
        // The record has to be consumed even though its content is of no interest, so that the
        // stream stands at the next record when the caller goes on.
        stream->SkipRecord();
    }
    void SetVisualImage(const CString& path) override { visualImage = path; }
    void SetVoiceComment(const CString& path) override { voiceComment = path; }
    // Only the zoom is copied and the pointer is not kept, so nothing here depends on how long the
    // info object lives. It must not be null.
    void SetVisualLayerInfo(const CKaloVisualLayerInfo* info) override { zoom = info->m_extraZoom; }

    // -1 means that no collection was handed over from a stream; the tests write only 1, 5 and 7
    // as values.
    int collectionValue = -1;
    CString collectionPath;
    int previews = 0;
    CString visualImage;
    CString voiceComment;
    // Stays 0 when no layer info is handed over, which is how the tests recognize an image without
    // alignment.
    double zoom = 0;
};

// A host that writes its collection, or fails while writing, as the test says.
class TestSaver : public ConnexionSaver
{
public:
    CString GetCollectionTag() override { return "plenarix_collection"; }
    CString GetPreviewTag() override { return "preview_picture"; }
    // Only records the path and writes nothing. That is why no ".clt" file turns up in the folder
    // listings after a save.
    void SaveCollection(const CString& path) override { collectionPath = path; }
    // The record goes out first, and only then is the target locked or the exception thrown. A
    // failure therefore strikes in the middle of a save, with output already begun, which is the
    // case the backup exists for.
    int SaveCollection(IOStream* stream) override
    {
        IntRecord(*stream, "plenarix_collection", 7);
        if (!lockTarget.IsEmpty())
            MakeReadOnly(lockTarget);
        // Thrown by pointer, in the MFC manner, so whoever catches it has to delete it. The tests
        // do so through ErrorText.
        if (fail)
            throw new CCustomException("The collection cannot be written.");
        return 0;
    }
    int SavePreview(IOStream*) override { return 1; }
    // Empty unless a test sets it, which stands for a host with no photo chosen.
    CString GetVisualImagePath() override { return photo; }

    bool fail = false;
    CString lockTarget; // made read-only before failing
    CString photo;
    CString collectionPath;
};

// Reads the value back with a stream and reader of its own, so it shows what is in the file and
// not what an image object remembers. The document must contain a collection record.
int CollectionValue(const CString& path)
{
    CIStreamBinary in(path.GetString());
    StreamDocumentReader reader(&in);
    reader.SeekRecord("plenarix_collection");
    return in.ReadInt();
}

TEST(PreloadImageTest, CreateSingleImageChoosesTheKindByTheFile)
{
    TempDir dir;
    const CString document = WriteDocument(dir, "hall.zvk");
    const CString universal = PreloadPathIn(dir, "hall.irsu");
    ASSERT_TRUE(GetKaloTypeDrastic().Save(LinearThermo(), universal, nullptr));
    const CString linear = WriteLinear(dir, "wall.lin");

    const struct
    {
        CString path;
        const char* kind; // null: no image
    } cases[] = {
        {document, "stream"},
        {universal, "single"},
        {linear, "single"},
        {WriteBytes(dir, "notes.txt", {'h', 'i'}), nullptr},
        {PreloadPathIn(dir, "missing.zvk"), nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path.GetString());
        CRefcountPtr<CPreloadImage> image = CPreloadImage::CreateSingleImage(c.path);
        if (!c.kind)
        {
            // Neither a file that no type recognizes nor a path without a file raises an
            // exception; both give a null pointer, so callers have to check for it.
            EXPECT_EQ(image, nullptr);
            continue;
        }
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->GetPreImageClassId(), c.kind);
        EXPECT_EQ(image->GetSize(), CSize(4, 3));
        // Preset to 0, so that the 1 expected below proves that GetPath wrote it.
        int isFile = 0;
        EXPECT_EQ(image->GetPath(&isFile), c.path);
        EXPECT_EQ(isFile, 1);
        EXPECT_EQ(image->GetStoragePath(), c.path);
        CString name;
        SplitPath2(c.path, nullptr, &name, 0);
        EXPECT_EQ(image->GetFileName(), name);
        EXPECT_NE(image->GetHeader()->m_typeId, kNoType);
    }
    // The date written by LinearThermo is available from the preloaded image without a call of
    // LoadThermo.
    EXPECT_DOUBLE_EQ(CPreloadImage::CreateSingleImage(document)->GetDateTime(), 45123.25);

    // A kind that cannot read the file stays invalid, without a path.
    CRefcountPtr<CPreloadImage> stream = new CPreStreamImage(linear);
    EXPECT_EQ(stream->IsValid(), 0);
    EXPECT_EQ(stream->GetPath(), "");
    // The header exists even for an invalid image, so validity has to be asked with IsValid and
    // cannot be told from a null header.
    ASSERT_NE(stream->GetHeader(), nullptr);
}

TEST(PreloadImageTest, LoadThermoReadsTheFileAgainEachTime)
{
    TempDir dir;
    for (const CString& path : {WriteDocument(dir, "doc.zvk"), WriteLinear(dir, "img.lin")})
    {
        SCOPED_TRACE(path.GetString());
        CRefcountPtr<CPreloadImage> image = CPreloadImage::CreateSingleImage(path);
        ASSERT_NE(image, nullptr);
        // The second pass uses a fresh thermogram and must give the same pixels, so the first load
        // neither uses up the source nor moves its pixels out of the image.
        for (int i = 0; i < 2; ++i)
        {
            CRefcountPtr<CThermo> thermo = CThermo::Create();
            ASSERT_EQ(image->LoadThermo(thermo, CKalo::lfPixels), 1) << image->GetLastError().GetString();
            ASSERT_NE(thermo->m_raw, nullptr);
            // Raw 2955 is 295.5 K. One raw step is 0.1 K, so the tolerance of 0.05 is half a step
            // and a neighbouring raw value would fail.
            EXPECT_NEAR(thermo->I2T(thermo->m_raw[11]), Kelvin(295.5), 0.05);
        }

        // A file gone since gives the reader's text naming it.
        ASSERT_TRUE(DeleteFile(path));
        CRefcountPtr<CThermo> thermo = CThermo::Create();
        EXPECT_EQ(image->LoadThermo(thermo, CKalo::lfPixels), 0);
        EXPECT_FALSE(image->GetLastError().IsEmpty());
        // A failed load does not make the image invalid. Validity tells that the image was
        // recognized when it was created, not that its file is still there.
        EXPECT_TRUE(image->IsValid());
    }

    // Pixels asked for but none read: the out-of-memory text.
    CRefcountPtr<CPreloadImage> image =
        CPreloadImage::CreateSingleImage(WriteBytes(dir, "empty.pho", PhotoImage(kNoPixels, 2, 2)));
    ASSERT_NE(image, nullptr);
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    // Without lfPixels, missing pixel data is no error. The same file fails on the next line only
    // because pixels are asked for.
    EXPECT_EQ(image->LoadThermo(thermo, 0), 1);
    EXPECT_EQ(image->LoadThermo(thermo, CKalo::lfPixels), 0);
    EXPECT_EQ(image->GetLastError(), "Out of memory.");
}

// A consumer that keeps what it is handed, or fails.
class TestConsumer : public IThermoConsumer
{
public:
    // When told to fail it throws before it stores anything, so whatever an earlier successful
    // call left in "received" stays.
    int Consume(CThermo* thermo, int mode) override
    {
        if (fail)
            throw new CCustomException("The consumer is full.");
        // The counted pointer keeps the thermogram alive after Export has returned, so the test
        // can examine it then.
        received = thermo;
        this->mode = mode;
        return 0;
    }
    bool fail = false;
    CRefcountPtr<CThermo> received;
    // Starts at -1, so that the mode 0 expected after an export shows that Consume was really
    // called.
    int mode = -1;
};

TEST(PreloadImageTest, SaveAsWritesTheFormatOfTheImageType)
{
    TempDir dir;
    CRefcountPtr<CPreloadImage> image = CPreloadImage::CreateSingleImage(WriteLinear(dir, "wall.lin"));
    ASSERT_NE(image, nullptr);

    // The default extension is added behind another one, but not to an equal one in other case.
    const struct
    {
        const char* target;
        const char* written;
    } cases[] = {{"copy.LIN", "copy.LIN"}, {"copy.txt", "copy.txt.lin"}, {"plain", "plain.lin"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.target);
        // The third argument asks for the default extension, the fourth for failure if the target
        // exists. With the latter at 0 an existing file is no obstacle.
        ASSERT_EQ(image->SaveAs(PreloadPathIn(dir, c.target), nullptr, 1, 0), 1) << image->GetLastError().GetString();
        CRefcountPtr<CPreloadImage> copy = CPreloadImage::CreateSingleImage(PreloadPathIn(dir, c.written));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetHeader()->m_typeId, kLinearTypeId);
        EXPECT_EQ(copy->GetSize(), CSize(4, 3));
    }
    // The comparison ignores case: "copy.LIN" already ends in the type's extension, so no second
    // one is added.
    EXPECT_FALSE(Exists(PreloadPathIn(dir, "copy.LIN.lin")));

    // Without the flag the path is taken as it is.
    ASSERT_EQ(image->SaveAs(PreloadPathIn(dir, "as-is.dat"), nullptr, 0, 0), 1);
    EXPECT_TRUE(Exists(PreloadPathIn(dir, "as-is.dat")));

    // An existing target with the fail-if-exists flag: the translated text, nothing written.
    const CString taken = WriteBytes(dir, "taken.lin", {'x'});
    // The refusal is reported by a return value of 0 and the last error text, and the single byte
    // in the file is still there afterwards.
    EXPECT_EQ(image->SaveAs(taken, nullptr, 1, 1), 0);
    EXPECT_EQ(image->GetLastError(), "The specified location already exists.");
    EXPECT_EQ(ReadBytes(taken), std::vector<uint8_t>{'x'});
    // "taken" becomes "taken.lin" before the check for existence, so the name that would really be
    // written is the one tested. Checking the bare name would miss the existing file and overwrite
    // it.
    EXPECT_EQ(image->SaveAs(PreloadPathIn(dir, "taken"), nullptr, 1, 1), 0);

    // A failing save gives the type's text, naming the target.
    EXPECT_EQ(image->SaveAs(PreloadPathIn(dir, "nowhere/copy.lin"), nullptr, 0, 0), 0);
    EXPECT_NE(image->GetLastError().Find("copy.lin"), -1) << image->GetLastError().GetString();
}

TEST(PreloadImageTest, ParametersOfAnotherThermogramAreApplied)
{
    TempDir dir;
    CRefcountPtr<CPreloadImage> image = CPreloadImage::CreateSingleImage(WriteLinear(dir, "wall.lin"));
    ASSERT_NE(image, nullptr);

    // The parameters carry a range, an emissivity and an ambient temperature, but only the last
    // two get presence bits here. Humidity is left out on purpose, to see what the target receives
    // for it.
    CRefcountPtr<CThermo> parameters = LinearThermo();
    parameters->m_currentMin = Kelvin(290);
    parameters->m_currentMax = Kelvin(300);
    parameters->m_emissivity = 0.9;
    parameters->m_ambient = Kelvin(280);
    parameters->m_presence |= CThermo::pfEmissivity | CThermo::pfAmbient;
    TestConsumer consumer;
    ASSERT_EQ(image->Export(&consumer, parameters), 1);
    ASSERT_NE(consumer.received, nullptr);
    EXPECT_EQ(consumer.mode, 0);
    // Export hands the consumer the image's own pixels with the foreign parameters, so the raw
    // data has to be loaded as well.
    ASSERT_NE(consumer.received->m_raw, nullptr);
    EXPECT_DOUBLE_EQ(consumer.received->m_emissivity, 0.9);
    EXPECT_NEAR(consumer.received->m_ambient, Kelvin(280), 1e-9);
    // Humidity the parameters did not carry comes as the set's 50 %.
    EXPECT_DOUBLE_EQ(consumer.received->m_humidity, 0.5);
    EXPECT_DOUBLE_EQ(consumer.received->m_currentMin, Kelvin(290));
    EXPECT_DOUBLE_EQ(consumer.received->m_currentMax, Kelvin(300));
    // The bit was not set on the parameters above; it marks the range as present in the thermogram
    // that results.
    EXPECT_TRUE(consumer.received->m_presence & CThermo::pfCurrentRange);

    // Without a range of its own the target shows its display range in temperatures.
    CRefcountPtr<CThermo> target = LinearThermo();
    // Display limits are raw values: 2950 and 3050 stand for 295 K and 305 K, which is what the
    // current range must hold after the call.
    target->m_displayMin = 2950;
    target->m_displayMax = 3050;
    ApplyThermoParameters(target, LinearThermo());
    EXPECT_DOUBLE_EQ(target->m_currentMin, Kelvin(295));
    EXPECT_DOUBLE_EQ(target->m_currentMax, Kelvin(305));
    // A null source changes nothing.
    ApplyThermoParameters(target, nullptr);
    EXPECT_DOUBLE_EQ(target->m_currentMax, Kelvin(305));

    // Saved in a format that keeps them, the parameters come back with the file.
    const CString universal = PreloadPathIn(dir, "hall.irsu");
    CRefcountPtr<CThermo> carrying = LinearThermo();
    carrying->m_presence |= CThermo::pfEmissivity;
    ASSERT_TRUE(GetKaloTypeDrastic().Save(carrying, universal, nullptr));
    CRefcountPtr<CPreloadImage> stored = CPreloadImage::CreateSingleImage(universal);
    ASSERT_NE(stored, nullptr);
    // With the extension flag, "copy" is written as "copy.irsu", because the image was read from
    // the universal type and SaveAs keeps the image's type.
    ASSERT_EQ(stored->SaveAs(PreloadPathIn(dir, "copy"), parameters, 1, 1), 1) << stored->GetLastError().GetString();
    CRefcountPtr<CPreloadImage> copy = CPreloadImage::CreateSingleImage(PreloadPathIn(dir, "copy.irsu"));
    ASSERT_NE(copy, nullptr);
    // The file was stored without the 0.9; it can only have come from the parameters given to
    // SaveAs.
    EXPECT_DOUBLE_EQ(copy->GetHeader()->m_emissivity, 0.9);
    EXPECT_NEAR(copy->GetHeader()->m_currentMax, Kelvin(300), 1e-6);

    consumer.fail = true;
    // Exceptions of the consumer do not pass through Export. They become the return value 0 and
    // their text becomes the last error.
    EXPECT_EQ(image->Export(&consumer, nullptr), 0);
    EXPECT_EQ(image->GetLastError(), "The consumer is full.");
}

TEST(PreloadImageTest, MetadataComesFromTheImageTypeOfASingleFile)
{
    TempDir dir;
    CRefcountPtr<CPreloadImage> document = CPreloadImage::CreateSingleImage(WriteDocument(dir, "doc.zvk"));
    ASSERT_NE(document, nullptr);
    // A document gives no metadata whatever it contains. The result is null with a text, not an
    // exception.
    EXPECT_EQ(document->CreateMetaData(0), nullptr);
    EXPECT_EQ(document->GetLastError(), "Not supported.");

    CRefcountPtr<CPreloadImage> with =
        CPreloadImage::CreateSingleImage(WriteBytes(dir, "with.pho", PhotoImage(kAlignment, 2, 2)));
    ASSERT_NE(with, nullptr);
    // For the photo type, metadata exists when the alignment bit is set; the file with flags 0
    // below has none and reports that with the type's own text.
    EXPECT_NE(with->CreateMetaData(0), nullptr);

    CRefcountPtr<CPreloadImage> without =
        CPreloadImage::CreateSingleImage(WriteBytes(dir, "without.pho", PhotoImage(0, 2, 2)));
    ASSERT_NE(without, nullptr);
    EXPECT_EQ(without->CreateMetaData(0), nullptr);
    EXPECT_EQ(without->GetLastError(), "The photo image has no metadata.");

    // The file gone since: the framework's text naming it.
    ASSERT_TRUE(DeleteFile(PreloadPathIn(dir, "with.pho")));
    EXPECT_EQ(with->CreateMetaData(0), nullptr);
    EXPECT_NE(with->GetLastError().Find("with.pho"), -1) << with->GetLastError().GetString();
}

TEST(PreloadImageTest, SingleImageFindsItsAnnexesBesideTheFile)
{
    TempDir dir;
    // The content is a linear image under a camera's JPEG name, so the type is found although the
    // extension is not the one of linear files.
    const CString plain = WriteLinear(dir, "IR_0099.jpg");
    CRefcountPtr<CPreloadImage> image = CPreloadImage::CreateSingleImage(plain);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->HasAnnex(), 0);
    RecordingLoader nothing;
    image->LoadConnexion(&nothing);
    EXPECT_EQ(nothing.visualImage, "");
    EXPECT_EQ(nothing.voiceComment, "");
    EXPECT_EQ(nothing.collectionPath, "");
    EXPECT_EQ(nothing.zoom, 0);

    // The camera's photo, a voice comment and a collection, found without regard to case.
    const CString photo = WriteBytes(dir, "DC_0100.jpg", EncodedPicture(4, 3, quarnet::gdi::PictureType::Jpeg));
    EXPECT_EQ(image->HasAnnex(), 1);
    CString found;
    // FindVisualImage is called on the class for single files, hence the step from the counted
    // pointer to the base pointer and then down. The cast is unchecked and holds only because this
    // image was made from a single file.
    EXPECT_EQ(static_cast<CPreSingleImage*>(static_cast<CPreloadImage*>(image))->FindVisualImage(&found), 1);
    EXPECT_EQ(found, photo);
    const CString voice = WriteBytes(dir, "ir_0099.WAV", {'R', 'I', 'F', 'F'});
    const CString collection = WriteBytes(dir, "IR_0099.Clt", {'c'});
    RecordingLoader loader;
    image->LoadConnexion(&loader);
    // The paths come back in the spelling the files have on disk, "ir_0099.WAV" and "IR_0099.Clt",
    // and not in one built from the image's name.
    EXPECT_EQ(loader.visualImage, photo);
    EXPECT_EQ(loader.voiceComment, voice);
    EXPECT_EQ(loader.collectionPath, collection);
    // Linear files keep no alignment.
    EXPECT_EQ(loader.zoom, 0);

    ASSERT_TRUE(DeleteFile(photo));
    // With the photo gone, "IR_0099.Clt" still counts. The voice comment that is also there would
    // not be enough by itself.
    EXPECT_EQ(image->HasAnnex(), 1); // the collection alone
}

// Sets the modification time of a file or folder to an hour ago, as that of a camera's folder
// copied earlier: what is found in it is then worth keeping between two questions.
void AgeByAnHour(const CString& path)
{
    struct timespec then
    {
    };
    ASSERT_EQ(::clock_gettime(CLOCK_REALTIME, &then), 0);
    // One hour is 3600 seconds.
    then.tv_sec -= 3600;
    // Access time first, modification time second, as utimensat expects them.
    const struct timespec times[2] = {then, then};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.GetString(), times, 0), 0);
}

// A file added to or removed from the folder between two questions is seen by the second, even
// when the folder's modification time is set back to what it was.
TEST(PreloadImageTest, AnnexesAddedOrRemovedBetweenTwoQuestionsAreSeen)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        int annex; // a voice comment alone is no annex
    };
    const Case cases[] = {
        {"DC_0100.jpg", EncodedPicture(4, 3, quarnet::gdi::PictureType::Jpeg), 1},
        {"ir_0099.WAV", {'R', 'I', 'F', 'F'}, 0},
        {"IR_0099.clt", {'c'}, 1},
    };
    for (const Case& c : cases)
    {
        // Each case gets a folder of its own, so a file left by one cannot be found by the next.
        SCOPED_TRACE(c.name);
        TempDir dir;
        const CString folder(dir.File("").c_str());
        CRefcountPtr<CPreloadImage> image = CPreloadImage::CreateSingleImage(WriteLinear(dir, "IR_0099.jpg"));
        ASSERT_NE(image, nullptr);
        // Has to come after the image is written, because creating a file in the folder sets the
        // folder's modification time to now.
        AgeByAnHour(folder);
        struct stat aged
        {
        };
        ASSERT_EQ(::stat(folder.GetString(), &aged), 0);
        // Puts back the times the folder had before the change, so they give no hint of it. The
        // change time kept by the file system cannot be set in this way and still moves on.
        const auto setBack = [&]
        {
            const struct timespec times[2] = {aged.st_atim, aged.st_mtim};
            ASSERT_EQ(::utimensat(AT_FDCWD, folder.GetString(), times, 0), 0);
        };
        // The first question has to be asked before the file arrives. Otherwise nothing could have
        // been remembered, and the second question would prove nothing about stale answers.
        EXPECT_EQ(image->HasAnnex(), 0);
        RecordingLoader none;
        image->LoadConnexion(&none);

        // Moved in from elsewhere, as a copy finished under another name is.
        const CString added = WriteBytes(dir, std::string(c.name) + ".part", c.bytes);
        const CString path = CString(dir.File(c.name).c_str());
        ASSERT_EQ(std::rename(added.GetString(), path.GetString()), 0);
        setBack();
        EXPECT_EQ(image->HasAnnex(), c.annex);
        RecordingLoader loader;
        image->LoadConnexion(&loader);
        // At most one of the three may be filled, with exactly this path. A second find would make
        // the joined string longer, and a find of the wrong kind is caught by the HasAnnex check
        // for the photo and the collection against the voice.
        EXPECT_EQ(loader.visualImage + loader.voiceComment + loader.collectionPath, path);

        ASSERT_TRUE(DeleteFile(path));
        setBack();
        EXPECT_EQ(image->HasAnnex(), 0);
        RecordingLoader gone;
        image->LoadConnexion(&gone);
        EXPECT_EQ(gone.visualImage + gone.voiceComment + gone.collectionPath, "");
    }
}

// A file replaced at its path by one without a photo, even of the same size and modification
// time, no longer offers the photo it carried.
TEST(PreloadImageTest, AnEmbeddedPhotoGoneFromAReplacedFileIsNoLongerOffered)
{
    TempDir dir;
    const CString path = WriteBytes(dir, "scene.pho", PhotoImage(kEmbeddedPhoto, 2, 2));
    // Done before the image is created, so the file already looks old when it is first read and
    // its times can be reproduced exactly later.
    AgeByAnHour(path);
    struct stat aged
    {
    };
    ASSERT_EQ(::stat(path.GetString(), &aged), 0);
    CRefcountPtr<CPreloadImage> image = CPreloadImage::CreateSingleImage(path);
    ASSERT_NE(image, nullptr);
    // Asked while the photo is still there, so that an answer is on record which the replacement
    // has to overturn.
    EXPECT_EQ(image->HasAnnex(), 1);
    RecordingLoader loader;
    image->LoadConnexion(&loader);
    EXPECT_EQ(loader.visualImage, path);

    // By the format in PhotoType.h a 2 x 2 file has 8 + 1 + 4 + 8 = 21 bytes whatever its flags,
    // so the two files differ in the flags byte and not in size.
    const CString other = WriteBytes(dir, "other.pho", PhotoImage(0, 2, 2));
    // rename puts another file in the place of the old one. With size and modification time equal,
    // its inode and change time still tell the two apart.
    ASSERT_EQ(std::rename(other.GetString(), path.GetString()), 0);
    const struct timespec times[2] = {aged.st_atim, aged.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.GetString(), times, 0), 0);
    EXPECT_EQ(image->HasAnnex(), 0);
    RecordingLoader replaced;
    image->LoadConnexion(&replaced);
    EXPECT_EQ(replaced.visualImage, "");
}

TEST(PreloadImageTest, EmbeddedPhotoVoiceAndAlignmentComeFromTheFile)
{
    TempDir dir;
    const CString path = WriteBytes(dir, "scene.pho", PhotoImage(kEmbeddedPhoto | kEmbeddedVoice | kAlignment, 2, 2));
    CRefcountPtr<CPreloadImage> image = CPreloadImage::CreateSingleImage(path);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->HasAnnex(), 1);
    RecordingLoader loader;
    image->LoadConnexion(&loader);
    // An embedded photo or voice is announced by the path of the image file itself; the host has
    // to recognize that the annex is inside it.
    EXPECT_EQ(loader.visualImage, path);
    EXPECT_EQ(loader.voiceComment, path);
    EXPECT_DOUBLE_EQ(loader.zoom, kPhotoAlignmentZoom);

    // Files beside the image take precedence over the embedded ones.
    const CString attached = WriteBytes(dir, "scene_{{cam}}.png", EncodedPicture(2, 2));
    const CString voice = WriteBytes(dir, "scene.wav", {'R'});
    RecordingLoader beside;
    image->LoadConnexion(&beside);
    EXPECT_EQ(beside.visualImage, attached);
    EXPECT_EQ(beside.voiceComment, voice);

    CRefcountPtr<CPreloadImage> bare =
        CPreloadImage::CreateSingleImage(WriteBytes(dir, "bare.pho", PhotoImage(0, 2, 2)));
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->HasAnnex(), 0);
}

TEST(PreloadImageTest, SingleImageSavesTheChosenPhotoAndTheCollectionBesideIt)
{
    TempDir dir;
    // The chosen photo lies in another folder, so a copy beside the image can only come from
    // SaveConnexion.
    TempDir elsewhere;
    const CString path = WriteLinear(dir, "A.lin");
    const std::vector<uint8_t> imageBytes = ReadBytes(path);
    CRefcountPtr<CPreloadImage> image = CPreloadImage::CreateSingleImage(path);
    ASSERT_NE(image, nullptr);

    TestSaver saver;
    const auto picture = EncodedPicture(3, 3);
    saver.photo = WriteBytes(elsewhere, "P.png", picture);
    image->SaveConnexion(&saver);
    // Image "A" and photo "P.png" give "A_{{P}}.png", copied byte for byte and not encoded again.
    EXPECT_EQ(ReadBytes(PreloadPathIn(dir, "A_{{P}}.png")), picture);
    EXPECT_EQ(saver.collectionPath, PreloadPathIn(dir, "A.clt"));
    // Saving the annexes of a single file leaves the image file itself untouched.
    EXPECT_EQ(ReadBytes(path), imageBytes);

    // The photo attached already (in other letter case) is not copied again; nor is a file that is
    // no picture; nor a photo onto itself.
    ASSERT_TRUE(DeleteFile(PreloadPathIn(dir, "A_{{P}}.png")));
    // From here on Q is the attached photo, and each of the three choices below must leave it as
    // it is.
    const CString current = WriteBytes(dir, "A_{{Q}}.png", picture);
    const struct
    {
        CString photo;
    } unchanged[] = {{PreloadPathIn(dir, "a_{{q}}.PNG")}, {WriteBytes(elsewhere, "broken.png", {'n', 'o'})}, {current}};
    for (const auto& c : unchanged)
    {
        SCOPED_TRACE(c.photo.GetString());
        saver.photo = c.photo;
        image->SaveConnexion(&saver);
        EXPECT_FALSE(Exists(PreloadPathIn(dir, "A_{{broken}}.png")));
        EXPECT_EQ(ReadBytes(current), picture);
    }

    // An existing collection is written under its own name.
    const CString collection = WriteBytes(dir, "A.CLT", {'c'});
    // The name on disk, "A.CLT", wins over the "A.clt" that would be built for a new collection.
    // On a file system that respects case, a second collection would otherwise appear beside the
    // first.
    image->SaveConnexion(&saver);
    EXPECT_EQ(saver.collectionPath, collection);
}

// The names in a folder, sorted.
std::vector<std::string> FolderEntries(const TempDir& dir)
{
    std::vector<std::string> names;
    // Looks at one level only, and folders are listed by name like files. The order of a
    // directory_iterator is unspecified, hence the sort.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The photo a camera file carries is shown from the file itself; saving the analysis hands that
// path back, in whatever spelling the host kept, and no copy of the file goes beside it.
TEST(PreloadImageTest, TheImagesOwnPhotoIsNeverCopiedBesideIt)
{
    TempDir dir;
    TempDir elsewhere;
    const CString path = WriteBytes(dir, "scene.pho", PhotoImage(kEmbeddedPhoto, 2, 2));
    // The test would pass for the wrong reason if the file were no picture, since such files are
    // never copied. This makes sure that only its identity with the image can prevent the copy.
    ASSERT_EQ(IsVisualImageFile(path, 1), 1) << "a picture by content, as a camera's JPEG is";
    CRefcountPtr<CPreloadImage> image = CPreloadImage::CreateSingleImage(path);
    ASSERT_NE(image, nullptr);
    RecordingLoader loader;
    image->LoadConnexion(&loader);
    ASSERT_EQ(loader.visualImage, path);

    // The folder must exist, or the spellings that go through "sub/.." could not be resolved by
    // the system.
    std::filesystem::create_directories(dir.File("sub"));
    const std::string link = elsewhere.File("linked.pho");
    std::filesystem::create_symlink(path.GetString(), link);
    const std::string hard = elsewhere.File("hard.pho");
    // A hard link is a second name of equal rank. Resolving paths does not lead from it to the
    // first name, so only a comparison of the files themselves can show that the two are one.
    std::filesystem::create_hard_link(path.GetString(), hard);
    const std::string spellings[] = {path.GetString(),
                                     dir.File("./scene.pho"),
                                     dir.File("sub/../scene.pho"),
                                     dir.File("sub//..//scene.pho"),
                                     link,
                                     hard};
    for (const std::string& spelling : spellings)
    {
        SCOPED_TRACE(spelling);
        TestSaver saver;
        saver.photo = CString(spelling.c_str());
        image->SaveConnexion(&saver);
        EXPECT_EQ(saver.collectionPath, PreloadPathIn(dir, "scene.clt"));
        EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"scene.pho", "sub"}));
    }

    // Another camera file chosen as the photo is attached as before.
    TestSaver saver;
    // Made with the same arguments as the image, so the photo has the same content but is another
    // file. It must be attached, which rules out a comparison by content.
    saver.photo = WriteBytes(elsewhere, "other.pho", PhotoImage(kEmbeddedPhoto, 2, 2));
    image->SaveConnexion(&saver);
    // In the sorted list "." comes before "_", so the image stands in front of its attached photo.
    EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"scene.pho", "scene_{{other}}.pho", "sub"}));
}

// A copy of the image that an earlier version put beside it still opens as the image's photo (a
// camera's file under a picture's extension, as its JPEG files are).
TEST(PreloadImageTest, ACopyOfTheImageBesideItFromAnEarlierVersionIsItsPhoto)
{
    TempDir dir;
    const std::vector<uint8_t> bytes = PhotoImage(kEmbeddedPhoto, 2, 2);
    // "tvx" is an extension of the test's visual type, so the file counts as a picture by its
    // name, too.
    const CString path = WriteBytes(dir, "scene.tvx", bytes);
    const CString copy = WriteBytes(dir, "scene_{{scene}}.tvx", bytes);
    CRefcountPtr<CPreloadImage> image = CPreloadImage::CreateSingleImage(path);
    ASSERT_NE(image, nullptr);
    RecordingLoader loader;
    image->LoadConnexion(&loader);
    // The image also carries an embedded photo, but the file beside it takes precedence although
    // its bytes are the same.
    EXPECT_EQ(loader.visualImage, copy);
    TestSaver saver;
    saver.photo = loader.visualImage;
    // The host hands back the photo that is already attached, so nothing is copied and the folder
    // keeps its two files.
    image->SaveConnexion(&saver);
    EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"scene.tvx", "scene_{{scene}}.tvx"}));
}

TEST(PreloadImageTest, StreamImageHandsOverItsPreviewsCollectionAndVoice)
{
    TempDir dir;
    const auto picture = EncodedPicture(2, 2);
    // The order of the records matters: an unrelated one first, then two previews in a row, the
    // collection, and a third preview behind it.
    const CString path = WriteDocument(dir, "doc.zvk",
                                       [&](IOStream& o)
                                       {
                                           IntRecord(o, "other", 1);
                                           PreviewPicture(o, picture);
                                           PreviewPicture(o, picture);
                                           IntRecord(o, "plenarix_collection", 5);
                                           PreviewPicture(o, picture);
                                       });
    CRefcountPtr<CPreloadImage> image = CPreloadImage::CreateSingleImage(path);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->HasAnnex(), 1);
    RecordingLoader loader;
    image->LoadConnexion(&loader);
    // The pictures that follow one another; the one behind the collection is not among them.
    EXPECT_EQ(loader.previews, 2);
    EXPECT_EQ(loader.collectionValue, 5);
    EXPECT_EQ(loader.voiceComment, "");

    // Written after the first LoadConnexion. The same image object has to find it at the next
    // call, so voice comments beside a document are looked up afresh.
    const CString voice = WriteBytes(dir, "doc.wav", {'R'});
    CRefcountPtr<CPreloadImage> bare = CPreloadImage::CreateSingleImage(WriteDocument(dir, "bare.zvk"));
    ASSERT_NE(bare, nullptr);
    RecordingLoader nothing;
    bare->LoadConnexion(&nothing);
    EXPECT_EQ(nothing.previews, 0);
    // Still the initial value: a document without a collection does not call LoadCollection at
    // all.
    EXPECT_EQ(nothing.collectionValue, -1);
    RecordingLoader again;
    image->LoadConnexion(&again);
    EXPECT_EQ(again.voiceComment, voice);
}

TEST(PreloadImageTest, StreamSaveRewritesTheFileThroughABackup)
{
    TempDir dir;
    const CString path = WriteDocument(dir, "doc.zvk", [](IOStream& o) { IntRecord(o, "plenarix_collection", 1); });
    const CString backup = path + ".bak";
    CRefcountPtr<CPreloadImage> image = CPreloadImage::CreateSingleImage(path);
    ASSERT_NE(image, nullptr);

    // A stale backup of an earlier save is replaced and removed.
    WriteBytes(dir, "doc.zvk.bak", {'o', 'l', 'd'});
    TestSaver saver;
    image->SaveConnexion(&saver);
    // The document was written with 1 and the saver writes 7, so the old collection record has
    // been replaced.
    EXPECT_EQ(CollectionValue(path), 7);
    EXPECT_FALSE(Exists(backup));
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    // The image object made before the save still reads its pixels, so the rewritten document
    // keeps its thermogram and can be found at the same path.
    EXPECT_EQ(image->LoadThermo(thermo, CKalo::lfPixels), 1);
}

TEST(PreloadImageTest, StreamSaveNeverLosesThePreviousFile)
{
    TempDir dir;
    const CString path = WriteDocument(dir, "doc.zvk", [](IOStream& o) { IntRecord(o, "plenarix_collection", 1); });
    const CString backup = path + ".bak";
    // Kept in memory, as the reference for each failure below: after it, these bytes must be found
    // either at the path or in the backup.
    const std::vector<uint8_t> original = ReadBytes(path);
    CRefcountPtr<CPreloadImage> image = CPreloadImage::CreateSingleImage(path);
    ASSERT_NE(image, nullptr);
    TestSaver saver;

    // A read-only file is refused before anything is renamed.
    MakeReadOnly(path);
    try
    {
        image->SaveConnexion(&saver);
        ADD_FAILURE() << "a read-only file must be refused";
    }
    catch (CFileException* e)
    {
        EXPECT_EQ(e->m_cause, CFileException::accessDenied);
        // -1 means that no system error is attached: the refusal comes from a check made
        // beforehand, not from a failed system call.
        EXPECT_EQ(e->m_lOsError, -1);
        // Has to be the last use of the exception, because ErrorText deletes it.
        EXPECT_EQ(ErrorText(e), "Access to " + path.str() + " was denied.");
    }
    EXPECT_FALSE(Exists(backup));
    // Made writable again, or the cases that follow would stop at this first check and never reach
    // the saver.
    MakeReadOnly(path, false);

    // A saver that throws: its exception arrives, the previous file is back, no backup is left.
    saver.fail = true;
    try
    {
        image->SaveConnexion(&saver);
        ADD_FAILURE() << "the saver's exception must arrive";
    }
    catch (CCustomException* e)
    {
        EXPECT_EQ(ErrorText(e), "The collection cannot be written.");
    }
    // Compared byte for byte: the partly written file has been replaced by the backup, not
    // repaired.
    EXPECT_EQ(ReadBytes(path), original);
    EXPECT_FALSE(Exists(backup));

    // A stale backup that cannot be deleted: the rename is refused naming it; both files stay.
    saver.fail = false;
    const CString stale = WriteBytes(dir, "doc.zvk.bak", {'o', 'l', 'd'});
    MakeReadOnly(stale);
    try
    {
        image->SaveConnexion(&saver);
        ADD_FAILURE() << "a backup that cannot be replaced must be reported";
    }
    catch (CFileException* e)
    {
        EXPECT_EQ(e->m_cause, CFileException::accessDenied);
        EXPECT_EQ(ErrorText(e), "Access to " + backup.str() + " was denied.");
    }
    EXPECT_EQ(ReadBytes(path), original);
    EXPECT_EQ(ReadBytes(backup), (std::vector<uint8_t>{'o', 'l', 'd'}));
    // DeleteFile refuses a read-only file, which is what blocked the save, so the mode has to be
    // reset before the cleanup.
    MakeReadOnly(stale, false);
    ASSERT_TRUE(DeleteFile(stale));

    // The partial file cannot be replaced: the backup, now the only copy, is kept and named.
    saver.fail = true;
    // The saver locks the document's path after its record is written. By then the original has
    // been renamed to the backup, so the lock falls on the new, partial file and blocks the
    // restore.
    saver.lockTarget = path;
    try
    {
        image->SaveConnexion(&saver);
        ADD_FAILURE() << "a failed restore must be reported";
    }
    catch (CCustomException* e)
    {
        // This text takes the place of the saver's own, because the host now needs to know where
        // the previous content lies.
        EXPECT_EQ(ErrorText(e), path.str() +
                                    " could not be restored after a failed save; its previous content is kept in " +
                                    backup.str() + ".");
    }
    // Deleting the backup here would destroy the last complete copy of the document.
    EXPECT_EQ(ReadBytes(backup), original);
}

TEST(PreloadImageTest, ShownCorrectionsGoWithSavedAndAppendedFrames)
{
    TempDir dir;
    const CString universal = PreloadPathIn(dir, "hall.irsu");
    CRefcountPtr<CThermo> source = LinearThermo();
    source->m_presence |= CThermo::pfEmissivity;
    // The stored value, 0.95, differs from the shown one, 0.8, so each check below can tell which
    // of the two was used.
    source->m_emissivity = 0.95;
    ASSERT_TRUE(GetKaloTypeDrastic().Save(source, universal, nullptr));
    CRefcountPtr<CPreloadImage> image = CPreloadImage::CreateSingleImage(universal);
    ASSERT_NE(image, nullptr);

    // The shown emissivity 0.8, as the correction set holds it.
    CCorrectParameterSet set(image->GetHeader(), "");
    auto* emissivity =
        dynamic_cast<CCorrectEmissivity*>(set.GetParameter(CString(CCorrectParameterSet::tag_emissivity)));
    ASSERT_NE(emissivity, nullptr);
    ASSERT_EQ(emissivity->SetDouble(0.8, nullptr), 1);
    ThermoRestorePoint shown;
    // The restore point takes the corrections out of the set, so they can be passed on without
    // changing the image or its file. The unchanged 0.95 in the second appended frame depends on
    // this.
    set.CreateRestorePoint(image->GetHeader(), shown);

    ASSERT_EQ(image->SaveWithRestorePoint(PreloadPathIn(dir, "copy"), &shown, 1, 1), 1)
        << image->GetLastError().GetString();
    CRefcountPtr<CPreloadImage> copy = CPreloadImage::CreateSingleImage(PreloadPathIn(dir, "copy.irsu"));
    ASSERT_NE(copy, nullptr);
    EXPECT_DOUBLE_EQ(copy->GetHeader()->m_emissivity, 0.8);
    // Both calls name "copy", but the file that exists is "copy.irsu"; the existence check works
    // on the name with its extension, as it does in SaveAs.
    EXPECT_EQ(image->SaveWithRestorePoint(PreloadPathIn(dir, "copy"), &shown, 1, 1), 0); // exists already

    const CString sequence = PreloadPathIn(dir, "run.irs");
    {
        // The inner block releases the writer before the sequence is opened for reading.
        CRefcountPtr<CKaloSqWriter> writer = CKaloSqManager::GetSequenceWriter()->Create(sequence);
        ASSERT_TRUE(writer);
        ASSERT_EQ(image->AppendTo(writer, &shown), 1) << image->GetLastError().GetString();
        // Without a restore point the frame keeps the emissivity stored in the file. Coming after
        // the corrected one, it also shows that the first call left nothing behind.
        ASSERT_EQ(image->AppendTo(writer, nullptr), 1) << image->GetLastError().GetString();
        EXPECT_EQ(image->AppendTo(nullptr, &shown), 0);
    }
    CRefcountPtr<CKaloSq> sq = GetKaloSqCandidFactory().Create(sequence);
    // Two frames for three calls: the one with a null writer failed and added nothing.
    ASSERT_EQ(sq->GetFrameCount(), 2u);
    CRefcountPtr<CThermo> original = CThermo::Create();
    ASSERT_TRUE(image->LoadThermo(original, CKalo::lfPixels));
    const double expected[] = {0.8, 0.95};
    for (size_t i = 0; i < 2; ++i)
    {
        CRefcountPtr<CThermo> frame = CThermo::Create();
        ASSERT_TRUE(sq->ReadFrame(i, frame, CKalo::lfPixels));
        EXPECT_DOUBLE_EQ(frame->m_emissivity, expected[i]);
        EXPECT_DOUBLE_EQ(frame->m_dateTime, 45123.25);
        ASSERT_NE(frame->m_raw, nullptr);
        for (int p = 0; p < 12; ++p)
        {
            // The corrections travel as parameters of the frame; the raw values are the same in
            // both frames and in the source.
            EXPECT_EQ(frame->m_raw[p], original->m_raw[p]);
            EXPECT_DOUBLE_EQ(frame->D2T(frame->m_raw[p]), original->D2T(original->m_raw[p]));
        }
    }
}

} // namespace
