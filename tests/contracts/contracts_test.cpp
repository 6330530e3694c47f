// The channel contracts: each record crosses as exactly the map the other end
// reads (keys, their order and the kinds of their values), comes back equal,
// and a map that cannot be read is refused with the code and message the
// handler answers with.
#include "channel/contracts/clipboard_contract.h"
#include "channel/contracts/commands_contract.h"
#include "channel/contracts/ffmpeg_contract.h"
#include "channel/contracts/permissions_contract.h"
#include "channel/contracts/recording_status_contract.h"
#include "channel/contracts/screen_capture_contract.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kestrum;
using namespace kestrum::contracts;
using channel::Value;
using channel::ValueList;
using channel::ValueMap;

namespace {

// Value compares the kind as well: an int32 never equals the same int64.
template <typename T, typename Decode>
void expectRoundTrip(const T& record, const ValueMap& wire, Decode decode)
{
    // Both directions are held against the handwritten map. Decoding the record's own output
    // instead would let a key misspelt the same way in both go unnoticed.
    EXPECT_EQ(Value(record.toMap()), Value(wire)) << Value(record.toMap()).debugString().toStdString();
    const auto back = decode(wire);
    // A failed assertion leaves this helper but not the test that called it, so the records after
    // it are still checked. It also keeps value() from being read on a refusal.
    ASSERT_TRUE(back.ok()) << back.error().message.toStdString();
    EXPECT_EQ(back.value(), record);
}

// Drops the record type, so refusals from different requests fit in one table. An empty result
// means the map was accepted, which the tables treat as a failure.
template <typename T>
std::optional<Refusal> refusalOf(const Parsed<T>& decoded)
{
    return decoded ? std::nullopt : std::optional<Refusal>(decoded.error());
}

// Shared by the clipboard requests, which do not say which argument was at fault. The other
// channels have their own messages.
const Refusal kInvalid{"INVALID_ARGUMENTS", "Invalid arguments"};

}  // namespace

TEST(Contracts, RequestsCrossAsTheirMapsAndComeBack)
{
    // fromArguments takes any Value, since a caller may send something that is no map, while the
    // helper passes a ValueMap. This closes the gap for whichever request is given.
    const auto arguments = [](auto fromArguments) {
        return [fromArguments](const ValueMap& map) { return fromArguments(Value(map)); };
    };
    // The first byte cannot begin a UTF-8 character, so the image would not survive being carried
    // as text. It has to cross as a byte array.
    expectRoundTrip(clipboard::CopyImageRequest{QByteArray("\x89PNG", 4)},
                    ValueMap{{"imageBytes", QByteArray("\x89PNG", 4)}},
                    arguments(clipboard::CopyImageRequest::fromArguments));
    expectRoundTrip(clipboard::CopyVideoRequest{"/tmp/v.mp4"}, ValueMap{{"filePath", "/tmp/v.mp4"}},
                    arguments(clipboard::CopyVideoRequest::fromArguments));
    expectRoundTrip(permissions::DirectoryRequest{"/home/me"}, ValueMap{{"directory", "/home/me"}},
                    arguments(permissions::DirectoryRequest::fromArguments));
    expectRoundTrip(permissions::SaveFileRequest{"shot.png", "/home/me"},
                    ValueMap{{"fileName", "shot.png"}, {"initialDirectory", "/home/me"}},
                    arguments(permissions::SaveFileRequest::fromArguments));
    // A missing folder crosses as a key with null, not as a map without the key, so the other end
    // finds the same two keys in both cases.
    expectRoundTrip(permissions::SaveFileRequest{"shot.png", std::nullopt},
                    ValueMap{{"fileName", "shot.png"}, {"initialDirectory", Value()}},
                    arguments(permissions::SaveFileRequest::fromArguments));
    expectRoundTrip(ffmpeg::ExecuteRequest{"-i in.mp4 out.gif"}, ValueMap{{"command", "-i in.mp4 out.gif"}},
                    arguments(ffmpeg::ExecuteRequest::fromArguments));

    using namespace screen_capture;
    expectRoundTrip(CaptureDisplayRequest{7}, ValueMap{{"displayId", int64_t(7)}},
                    arguments(CaptureDisplayRequest::fromArguments));
    // The largest identifier that 32 bits can hold. In a signed 32-bit integer it would turn into
    // -1, which is why identifiers cross as 64-bit integers.
    expectRoundTrip(CaptureWindowRequest{4294967295u}, ValueMap{{"windowId", int64_t(4294967295)}},
                    arguments(CaptureWindowRequest::fromArguments));
    // Whole numbers such as 10 and 640 must cross as reals, because 10 and 10.0 are different
    // kinds to the comparison. The negative x stands for an area that starts left of the origin.
    expectRoundTrip(CaptureAreaRequest{2, -20.5, 10, 640, 480.25},
                    ValueMap{{"displayId", int64_t(2)}, {"x", -20.5}, {"y", 10.0}, {"width", 640.0}, {"height", 480.25}},
                    arguments(CaptureAreaRequest::fromArguments));

    // The frame rate and the audio flag are left alone, so the map below also pins their defaults,
    // 30 and false. The unset identifier crosses as null, but an unset microphone has no key at
    // all.
    RecordingRequest region;
    region.type = "region";
    region.displayId = 1;
    region.x = 10.5;
    region.y = 20.25;
    region.width = 800;
    region.height = 600;
    region.outputPath = "/tmp/r.mp4";
    expectRoundTrip(region,
                    ValueMap{{"type", "region"}, {"windowId", Value()}, {"displayId", int64_t(1)}, {"x", 10.5},
                             {"y", 20.25}, {"width", 800.0}, {"height", 600.0}, {"outputPath", "/tmp/r.mp4"},
                             {"frameRate", int32_t(30)}, {"includeAudio", false}},
                    RecordingRequest::fromMap);
    // Starts from the region so that only the differences are spelled out; the position, the size
    // and the path carry over.
    RecordingRequest window = region;
    window.type = "window";
    window.windowId = 4242;
    window.displayId.reset();
    window.frameRate = 60;
    window.includeAudio = true;
    // Setting a microphone adds an eleventh key after the ten that are always written.
    window.microphoneDevice = "mic";
    expectRoundTrip(window,
                    ValueMap{{"type", "window"}, {"windowId", int64_t(4242)}, {"displayId", Value()}, {"x", 10.5},
                             {"y", 20.25}, {"width", 800.0}, {"height", 600.0}, {"outputPath", "/tmp/r.mp4"},
                             {"frameRate", int32_t(60)}, {"includeAudio", true}, {"microphoneDevice", "mic"}},
                    RecordingRequest::fromMap);
    // The record keeps the type as text and the identifier as a wide integer. These two turn them
    // into what the host works with: a known type and an unsigned window number.
    EXPECT_EQ(window.captureType(), CaptureType::window);
    EXPECT_EQ(window.windowNumber(), 4242u);
}

TEST(Contracts, AnswersCrossAsTheirMapsAndComeBack)
{
    using namespace screen_capture;
    // InteractiveSelection::fromMap returns a plain record and cannot refuse. Wrapping it gives
    // the helper the ok() and value() it expects.
    const auto decoded = [](auto record) { return Parsed<decltype(record)>(record); };
    // The multiplication sign in the name is not ASCII, so the text has to keep its encoding both
    // ways. An area carries a display and a null window, and the window selection after it is the
    // reverse.
    expectRoundTrip(InteractiveSelection{"area", std::nullopt, 3, 100, 50.5, 300, 200, "Selected Area (300×200)", true},
                    ValueMap{{"type", "area"}, {"windowId", Value()}, {"displayId", int64_t(3)}, {"x", 100.0},
                             {"y", 50.5}, {"width", 300.0}, {"height", 200.0}, {"name", "Selected Area (300×200)"},
                             {"saveAs", true}},
                    [&](const ValueMap& map) { return decoded(InteractiveSelection::fromMap(map)); });
    expectRoundTrip(InteractiveSelection{"window", 9, std::nullopt, 1, 2, 3, 4, "Editor - notes", false},
                    ValueMap{{"type", "window"}, {"windowId", int64_t(9)}, {"displayId", Value()}, {"x", 1.0},
                             {"y", 2.0}, {"width", 3.0}, {"height", 4.0}, {"name", "Editor - notes"},
                             {"saveAs", false}},
                    [&](const ValueMap& map) { return decoded(InteractiveSelection::fromMap(map)); });
    // No wrapping here: reading an area answer can fail, so fromAnswer already returns a parsed
    // result.
    expectRoundTrip(AreaCapture{QByteArray("png"), true}, ValueMap{{"imageBytes", QByteArray("png")}, {"saveAs", true}},
                    [](const ValueMap& map) { return AreaCapture::fromAnswer(Value(map)); });

    // The content lists are only written: the UI reads just what it shows.
    EXPECT_EQ(Value(DisplayDescription{7, "Prim", 2880, 1800, 1440, 900, 2.0}.toMap()),
              Value(ValueMap{{"displayId", int64_t(7)}, {"name", "Prim"}, {"width", int64_t(2880)},
                             {"height", int64_t(1800)}, {"logicalWidth", int64_t(1440)},
                             {"logicalHeight", int64_t(900)}, {"scaleFactor", 2.0}}));
    // Window positions and sizes are reals, unlike the display sizes above, which are integers. A
    // window may lie above the origin, so a negative y must pass unchanged.
    EXPECT_EQ(Value(WindowDescription{11, "Notes", "Editor", 100, -500, 400.5, 300}.toMap()),
              Value(ValueMap{{"windowId", int64_t(11)}, {"title", "Notes"}, {"ownerName", "Editor"}, {"x", 100.0},
                             {"y", -500.0}, {"width", 400.5}, {"height", 300.0}}));

    // The troubles are independent of each other: a lost display, a missing microphone and a write
    // failure can be reported in a single answer.
    RecordingStatus lost{false, RecordingStatus::Lost::displayGone, false, true, "No space left on device"};
    expectRoundTrip(lost,
                    ValueMap{{"recording", false}, {"lost", "displayGone"}, {"missingSystemSound", false},
                             {"missingMicrophone", true}, {"writeFailure", "No space left on device"}},
                    [](const ValueMap& map) { return Parsed(RecordingStatus::fromAnswer(Value(map))); });
    // With nothing wrong the keys stay and hold null, so a reader can tell the quiet case from a
    // map that lacks them.
    expectRoundTrip(RecordingStatus{true},
                    ValueMap{{"recording", true}, {"lost", Value()}, {"missingSystemSound", false},
                             {"missingMicrophone", false}, {"writeFailure", Value()}},
                    [](const ValueMap& map) { return Parsed(RecordingStatus::fromAnswer(Value(map))); });
    // Anything unreadable tells nothing.
    EXPECT_EQ(RecordingStatus::fromAnswer(Value(true)), RecordingStatus{});
    // Three misfits at once: text where a boolean belongs, a reason that is not known, and a
    // number where text belongs. Each falls back to its default, so the result equals a status
    // that was never filled in.
    EXPECT_EQ(RecordingStatus::fromAnswer(ValueMap{{"recording", "yes"}, {"lost", "melted"}, {"writeFailure", 28}}),
              RecordingStatus{});

    // An answer without an image is read as one, not refused.
    const struct {
        const char* name;
        Value answer;
        // Without an image the saveAs flag is dropped as well, so a true in the answer still gives
        // an empty record. A null flag beside a real image counts as false.
        AreaCapture expected;
    } imageless[] = {
        {"null", Value(), {}},
        {"bytes alone", QByteArray("png"), {}},
        {"no imageBytes", ValueMap{{"saveAs", true}}, {}},
        {"null imageBytes", ValueMap{{"imageBytes", Value()}, {"saveAs", "yes"}}, {}},
        {"null saveAs", ValueMap{{"imageBytes", QByteArray("png")}, {"saveAs", Value()}}, {QByteArray("png"), false}},
    };
    for (const auto& c : imageless) {
        // The flag is not even checked when the image is null, so "yes" passes here. Beside an
        // image the same text is refused, as the next test shows.
        const auto read = AreaCapture::fromAnswer(c.answer);
        ASSERT_TRUE(read.ok()) << c.name;
        EXPECT_EQ(read.value(), c.expected) << c.name;
    }
}

TEST(Contracts, UnreadableMapsAreRefusedWithTheHandlersAnswer)
{
    using namespace screen_capture;
    // A list of numbers is not taken for a byte array, even when each of them would fit in a byte.
    const Value bytesAsList = ValueMap{{"imageBytes", ValueList{137, 80, 78, 71}}};
    // Complete except for the height, so nothing else can be the cause of the refusal.
    const ValueMap areaWithoutHeight{{"displayId", 1}, {"x", 0}, {"y", 0}, {"width", 10}};
    const struct {
        const char* name;
        // The identifier cases mark the edges of the accepted range: -1 lies below it, 1.5 is not
        // whole, and 4294967296 is one more than the largest number that made the round trip
        // above.
        std::optional<Refusal> refusal;
        // Requests are refused with a code and a message the handler can send back as they are.
        // The area answer is read by the client instead, so its code is empty and its message
        // quotes the value that did not fit.
        Refusal expected;
    } cases[] = {
        {"image: no map", refusalOf(clipboard::CopyImageRequest::fromArguments(QByteArray("png"))), kInvalid},
        {"image: bytes as a list", refusalOf(clipboard::CopyImageRequest::fromArguments(bytesAsList)), kInvalid},
        {"video: path as bytes",
         refusalOf(clipboard::CopyVideoRequest::fromArguments(ValueMap{{"filePath", QByteArray("/tmp")}})), kInvalid},
        {"directory: missing", refusalOf(permissions::DirectoryRequest::fromArguments(ValueMap{})),
         {"INVALID_ARGUMENTS", "Missing directory parameter"}},
        {"directory: no map", refusalOf(permissions::DirectoryRequest::fromArguments("/tmp")),
         {"INVALID_ARGUMENTS", "Missing directory parameter"}},
        {"save: name not text",
         refusalOf(permissions::SaveFileRequest::fromArguments(ValueMap{{"fileName", 3}, {"initialDirectory", "/"}})),
         {"INVALID_ARGUMENTS", "Missing fileName parameter"}},
        {"save: no map", refusalOf(permissions::SaveFileRequest::fromArguments(Value())),
         {"INVALID_ARGUMENTS", "Missing fileName parameter"}},
        {"display: as text", refusalOf(CaptureDisplayRequest::fromArguments(ValueMap{{"displayId", "1"}})),
         {"INVALID_ARGUMENTS", "Missing displayId"}},
        {"display: negative", refusalOf(CaptureDisplayRequest::fromArguments(ValueMap{{"displayId", -1}})),
         {"INVALID_ARGUMENTS", "Missing displayId"}},
        {"display: fraction", refusalOf(CaptureDisplayRequest::fromArguments(ValueMap{{"displayId", 1.5}})),
         {"INVALID_ARGUMENTS", "Missing displayId"}},
        {"window: beyond 32 bits",
         refusalOf(CaptureWindowRequest::fromArguments(ValueMap{{"windowId", int64_t(1) << 32}})),
         {"INVALID_ARGUMENTS", "Missing windowId"}},
        {"area: without height", refusalOf(CaptureAreaRequest::fromArguments(areaWithoutHeight)),
         {"INVALID_ARGUMENTS", "Missing area parameters"}},
        {"area: infinite x",
         refusalOf(CaptureAreaRequest::fromArguments(ValueMap{{"displayId", 1}, {"x", std::numeric_limits<double>::infinity()},
                                                              {"y", 0}, {"width", 1}, {"height", 1}})),
         {"INVALID_ARGUMENTS", "Missing area parameters"}},
        {"recording: no outputPath", refusalOf(RecordingRequest::fromMap(ValueMap{{"type", "window"}})),
         {"RECORDING_ERROR", "Missing required arguments"}},
        {"recording: type not text",
         refusalOf(RecordingRequest::fromMap(ValueMap{{"type", 1}, {"outputPath", "/tmp/x.mp4"}})),
         {"RECORDING_ERROR", "Missing required arguments"}},
        {"area answer: image as text", refusalOf(AreaCapture::fromAnswer(ValueMap{{"imageBytes", "png"}})),
         {{}, "imageBytes is not a byte array: png"}},
        {"area answer: saveAs as text",
         refusalOf(AreaCapture::fromAnswer(ValueMap{{"imageBytes", QByteArray("png")}, {"saveAs", "yes"}})),
         {{}, "saveAs is not a boolean: yes"}},
    };
    for (const auto& c : cases) {
        // Checked first because a case that was wrongly accepted has no refusal, and the lines
        // below would then read from an empty optional.
        ASSERT_TRUE(c.refusal.has_value()) << c.name;
        EXPECT_EQ(c.refusal->code, c.expected.code) << c.name;
        EXPECT_EQ(c.refusal->message, c.expected.message) << c.name;
    }
    // The ffmpeg channel refuses by answering false; only that a refusal happens matters.
    EXPECT_FALSE(ffmpeg::ExecuteRequest::fromArguments(ValueMap{{"command", ValueList{}}}).ok());
}

TEST(Contracts, TheRecordingRequestKeepsOnlyWhatTheHostCanUse)
{
    using namespace screen_capture;
    // Supplies the two keys a recording cannot do without, so each check names just the field it
    // is about. Calling value() also relies on the request being accepted: an unusable optional
    // field is ignored, not refused.
    const auto read = [](ValueMap extra) {
        extra.insert("type", "region");
        extra.insert("outputPath", "/tmp/x.mp4");
        return RecordingRequest::fromMap(extra).value();
    };
    // Identifiers and coordinates count only when exact; the type is checked later, by the host.
    EXPECT_EQ(read({{"displayId", 2.0}}).displayNumber(), 2u);
    // Text is not parsed here, unlike in a selection, where "2" becomes display 2. A request with
    // a doubtful identifier goes on without one.
    EXPECT_EQ(read({{"displayId", "2"}}).displayId, std::nullopt);
    // Display numbers are unsigned, so a negative identifier yields none instead of wrapping round
    // to a large one.
    EXPECT_EQ(read({{"displayId", -2}}).displayNumber(), std::nullopt);
    // An integer is exact, so it is widened to a real and kept. The same digits as text are not.
    EXPECT_EQ(read({{"x", 3}}).x, 3.0);
    EXPECT_EQ(read({{"x", "3"}}).x, std::nullopt);
    // Not-a-number is a real by its kind, so checking the kind would let it through. It has to be
    // dropped for its value.
    EXPECT_EQ(read({{"x", std::numeric_limits<double>::quiet_NaN()}}).x, std::nullopt);
    // A type nobody knows still passes as text, since reading a request just asks that the type be
    // text. The empty captureType is where a host notices it.
    EXPECT_EQ(RecordingRequest::fromMap({{"type", "display"}, {"outputPath", "/x"}})->captureType(), std::nullopt);
    EXPECT_EQ(captureTypeNamed("fullScreen"), CaptureType::fullScreen);
    EXPECT_EQ(captureTypeName(CaptureType::region), "region");
}

TEST(Contracts, TheCommandChannelCarriesWhatTheCommandLineAsked)
{
    using namespace commands;
    // The same adapter as in the first test: the helper passes a map and the requests read a
    // Value.
    const auto arguments = [](auto fromArguments) {
        return [fromArguments](const ValueMap& map) { return fromArguments(Value(map)); };
    };
    expectRoundTrip(CaptureRequest{"rectangle", "/tmp/shot.png"},
                    ValueMap{{"mode", "rectangle"}, {"savePath", "/tmp/shot.png"}},
                    arguments(CaptureRequest::fromArguments));
    // No save path crosses as an explicit null, the form that leaves the choice to the
    // preferences.
    expectRoundTrip(CaptureRequest{"window", std::nullopt}, ValueMap{{"mode", "window"}, {"savePath", Value()}},
                    arguments(CaptureRequest::fromArguments));
    expectRoundTrip(RecordRequest{"area"}, ValueMap{{"mode", "area"}}, arguments(RecordRequest::fromArguments));

    // These answers are read without refusing, so the plain record is wrapped to suit the helper.
    const auto answered = [](auto fromAnswer) {
        return [fromAnswer](const ValueMap& map) { return Parsed(fromAnswer(Value(map))); };
    };
    expectRoundTrip(CaptureAnswer{"/tmp/shot.png"}, ValueMap{{"savedPath", "/tmp/shot.png"}},
                    answered(CaptureAnswer::fromAnswer));
    // An unset path is written as null, but an unset problem leaves no key. The next check, with a
    // problem set, has the second key.
    expectRoundTrip(StopAnswer{std::nullopt}, ValueMap{{"path", Value()}}, answered(StopAnswer::fromAnswer));
    expectRoundTrip(StopAnswer{"/tmp/a.mp4", "The recorded window was closed."},
                    ValueMap{{"path", "/tmp/a.mp4"}, {"problem", "The recorded window was closed."}},
                    answered(StopAnswer::fromAnswer));
    // A null answer and an answer with the wrong kind of path both read as an empty record, so the
    // caller has a single case for "no path".
    EXPECT_EQ(StopAnswer::fromAnswer(Value()), StopAnswer{});
    EXPECT_EQ(CaptureAnswer::fromAnswer(ValueMap{{"savedPath", 3}}), CaptureAnswer{});

    // One message covers each command whatever was wrong with it. The two commands accept
    // different modes: "rectangle" belongs to screenshots and "area" to recordings, so each is
    // tried on the other command below.
    const Refusal capture{"INVALID_ARGUMENTS", "captureScreenshot needs a mode and an absolute savePath or null"};
    const Refusal record{"INVALID_ARGUMENTS", "startRecording needs a mode: fullscreen, window or area"};
    const struct {
        const char* name;
        // The relative path is refused even though its mode is valid. It would have to be resolved
        // against a working folder, and the two ends need not share one.
        std::optional<Refusal> refusal;
        Refusal expected;
    } refused[] = {
        {"capture: no map", refusalOf(CaptureRequest::fromArguments("rectangle")), capture},
        {"capture: a recording's mode", refusalOf(CaptureRequest::fromArguments(ValueMap{{"mode", "area"}})), capture},
        {"capture: relative path",
         refusalOf(CaptureRequest::fromArguments(ValueMap{{"mode", "window"}, {"savePath", "shot.png"}})), capture},
        {"capture: path as bytes",
         refusalOf(CaptureRequest::fromArguments(ValueMap{{"mode", "window"}, {"savePath", QByteArray("/tmp/a")}})),
         capture},
        {"record: a screenshot's mode", refusalOf(RecordRequest::fromArguments(ValueMap{{"mode", "rectangle"}})),
         record},
        {"record: no mode", refusalOf(RecordRequest::fromArguments(ValueMap{})), record},
    };
    for (const auto& c : refused) {
        ASSERT_TRUE(c.refusal.has_value()) << c.name;
        // The whole refusal is compared at once, code and message together.
        EXPECT_EQ(*c.refusal, c.expected) << c.name;
    }
    // A missing savePath is the same as null: the preferences decide.
    EXPECT_EQ(CaptureRequest::fromArguments(ValueMap{{"mode", "fullscreen"}}).value(),
              (CaptureRequest{"fullscreen", std::nullopt}));
}

TEST(Contracts, AWriteProblemCrossesAsItsMapAndIsReadLeniently)
{
    using namespace screen_capture;
    const auto decoded = [](const ValueMap& map) {
        // fromValue returns an optional, which the helper cannot read, so an empty one becomes a
        // refusal. Its text appears in the test's output if the map is not understood.
        const auto problem = WriteProblem::fromValue(Value(map));
        return problem ? Parsed<WriteProblem>(*problem) : Parsed<WriteProblem>(Refusal{"", "no problem read"});
    };
    // The kept length is a real number of seconds, so 9.5 must come back with its half.
    expectRoundTrip(WriteProblem{"No space left on device", 9.5, "/tmp/kestrum-0/r.mp4"},
                    ValueMap{{"message", "No space left on device"}, {"keptSeconds", 9.5},
                             {"path", "/tmp/kestrum-0/r.mp4"}},
                    decoded);
    // Only the message is needed; anything else unreadable counts as missing.
    EXPECT_EQ(WriteProblem::fromValue(ValueMap{{"message", "EIO"}, {"keptSeconds", "9"}, {"path", 3}}),
              (WriteProblem{"EIO", 0, {}}));
    // A negative length is readable but makes no sense, so it counts as 0, the same as the text
    // "9" above. The missing path becomes empty text.
    EXPECT_EQ(WriteProblem::fromValue(ValueMap{{"message", "EIO"}, {"keptSeconds", -2.0}}), (WriteProblem{"EIO", 0, {}}));
    EXPECT_FALSE(WriteProblem::fromValue(Value()));
    // A length without a message reports no problem at all, since the message is what makes it
    // one.
    EXPECT_FALSE(WriteProblem::fromValue(ValueMap{{"keptSeconds", 9.5}}));
}
