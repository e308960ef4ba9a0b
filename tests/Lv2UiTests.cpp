// The LV2 UI library as a host sees it: loaded with dlopen, shown inside an X window the
// test creates, driven by idle calls and by real pointer and key events (XTest), and
// watched only through what reaches the host (port writes, size requests, the window).
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace
{
using Clock = std::chrono::steady_clock;

// The ports the UI and the plug-in agree on: one per parameter, in this order.
const std::vector<std::string> controlPortSymbols{"delay",       "lfo",      "sync",  "width", "speed",
                                                  "speedSynced", "feedback", "color", "mix",   "output"};

constexpr unsigned leftButton = 1;
// Pointer travel of a knob drag, in screen pixels, and the steps it is made in.
constexpr int dragPixels = 30;
constexpr int dragSteps = 6;
// Long enough for JUCE to show a window, run its timers and flush its parameter tree.
constexpr int settleMs = 400;
constexpr int waitMs = 5000;

struct PortWrite
{
    uint32_t port;
    uint32_t size;
    uint32_t protocol;
    float value;
};

struct Size
{
    int width = 0, height = 0;
    bool operator== (const Size& other) const { return width == other.width && height == other.height; }
};

std::ostream& operator<< (std::ostream& os, const Size& s) { return os << s.width << "x" << s.height; }

// The host side of one open UI: what the UI wrote, and the sizes it asked for.
struct HostRecord
{
    Display* display = nullptr;
    Window parent = 0;
    std::vector<PortWrite> writes;
    std::vector<Size> sizeRequests;
};

void recordWrite (LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
{
    float value = NAN;
    if (size == sizeof (float))
        std::memcpy (&value, buffer, sizeof (value));
    static_cast<HostRecord*> (controller)->writes.push_back ({port, size, protocol, value});
}

// As a real host does: the parent window takes the size the UI asks for.
int recordSizeRequest (LV2UI_Feature_Handle handle, int width, int height)
{
    auto* record = static_cast<HostRecord*> (handle);
    record->sizeRequests.push_back ({width, height});
    XResizeWindow (record->display, record->parent, unsigned (width), unsigned (height));
    XSync (record->display, False);
    return 0;
}

// The built UI library, opened as a host opens it.
class UiLibrary
{
public:
    UiLibrary()
    {
        handle = dlopen (QUILLMOTH_LV2_UI_BINARY, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
        {
            error = dlerror();
            return;
        }
        auto entry = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (handle, "lv2ui_descriptor"));
        if (entry == nullptr)
        {
            error = "no lv2ui_descriptor";
            return;
        }
        for (uint32_t i = 0; entry (i) != nullptr; ++i)
            if (std::strcmp (entry (i)->URI, QUILLMOTH_LV2_UI_URI) == 0)
                descriptor = entry (i);
        if (descriptor == nullptr)
            error = "no descriptor for " QUILLMOTH_LV2_UI_URI;
    }

    ~UiLibrary()
    {
        if (handle != nullptr)
            dlclose (handle);
    }

    void* handle = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    std::string error;
};

Display* display()
{
    static Display* const d = XOpenDisplay (nullptr);
    return d;
}

Size windowSize (Window window)
{
    XWindowAttributes attributes{};
    if (XGetWindowAttributes (display(), window, &attributes) == 0)
        return {};
    return {attributes.width, attributes.height};
}

// One UI instance in a parent window of its own, with the host's features.
class OpenUi
{
public:
    explicit OpenUi (const UiLibrary& library, const char* pluginUri = QUILLMOTH_LV2_URI, bool withParent = true)
        : descriptor (library.descriptor)
    {
        record.display = display();
        const auto screen = DefaultScreen (display());
        record.parent = XCreateSimpleWindow (display(), RootWindow (display(), screen), 0, 0, 800, 400, 0,
                                             BlackPixel (display(), screen), BlackPixel (display(), screen));
        XMapWindow (display(), record.parent);
        XSync (display(), False);

        hostResize = {&record, recordSizeRequest};
        const LV2_Feature parentFeature{LV2_UI__parent, reinterpret_cast<void*> (record.parent)};
        const LV2_Feature resizeFeature{LV2_UI__resize, &hostResize};
        std::vector<const LV2_Feature*> features{&resizeFeature};
        if (withParent)
            features.push_back (&parentFeature);
        features.push_back (nullptr);

        handle = descriptor->instantiate (descriptor, pluginUri, "/nonexistent-bundle/", recordWrite, &record, &widget,
                                          features.data());
        if (handle == nullptr)
            return;
        idleInterface = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
        resizeInterface = static_cast<const LV2UI_Resize*> (descriptor->extension_data (LV2_UI__resize));
        pump (settleMs);
    }

    ~OpenUi()
    {
        if (handle != nullptr)
            descriptor->cleanup (handle);
        if (record.parent != 0)
            XDestroyWindow (display(), record.parent);
        XSync (display(), False);
    }

    // Some hosts destroy their window, and the UI's child window with it, before cleanup().
    void destroyParentWindow()
    {
        XDestroyWindow (display(), record.parent);
        XSync (display(), False);
        record.parent = 0;
    }

    bool isOpen() const { return handle != nullptr && idleInterface != nullptr && resizeInterface != nullptr; }

    void pump (int milliseconds)
    {
        const auto end = Clock::now() + std::chrono::milliseconds (milliseconds);
        do
            step();
        while (Clock::now() < end);
    }

    bool pumpUntil (const std::function<bool()>& done, int timeoutMs = waitMs)
    {
        const auto end = Clock::now() + std::chrono::milliseconds (timeoutMs);
        while (!done())
        {
            if (Clock::now() >= end)
                return false;
            step();
        }
        return true;
    }

    void sendPortValue (uint32_t port, float value)
    {
        descriptor->port_event (handle, port, sizeof (value), 0, &value);
    }

    // As a host does when its user resizes the plug-in window.
    int askForSize (int width, int height)
    {
        XResizeWindow (display(), record.parent, unsigned (width), unsigned (height));
        XSync (display(), False);
        return resizeInterface->ui_resize (handle, width, height);
    }

    Size size() const { return windowSize (widgetWindow()); }
    Window widgetWindow() const { return reinterpret_cast<Window> (widget); }

    // A point of the artwork (800 x 400 units) in root window coordinates.
    void pointerTo (float artworkX, float artworkY)
    {
        const auto scale = float (size().width) / float (OSKELDAudioProcessorEditor::editorWidth);
        pointerToPixel (juce::roundToInt (artworkX * scale), juce::roundToInt (artworkY * scale));
    }

    void pointerToPixel (int x, int y)
    {
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates (display(), widgetWindow(), DefaultRootWindow (display()), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent (display(), -1, rootX, rootY, CurrentTime);
        XSync (display(), False);
        pump (30);
    }

    // Moves the pointer by (dx, dy) screen pixels, a button held or not.
    void movePointerBy (int dx, int dy)
    {
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned mask = 0;
        Window root = 0, child = 0;
        XQueryPointer (display(), DefaultRootWindow (display()), &root, &child, &rootX, &rootY, &x, &y, &mask);
        XTestFakeMotionEvent (display(), -1, rootX + dx, rootY + dy, CurrentTime);
        XSync (display(), False);
        pump (30);
    }

    void button (bool down)
    {
        XTestFakeButtonEvent (display(), leftButton, down ? True : False, CurrentTime);
        XSync (display(), False);
        pump (30);
    }

    // Presses at the current place, moves by (dx, dy) screen pixels in steps, releases.
    void drag (int dx, int dy)
    {
        button (true);
        for (int i = 0; i < dragSteps; ++i)
            movePointerBy (dx / dragSteps, dy / dragSteps);
        button (false);
    }

    void typeText (const std::string& text)
    {
        for (const auto c : text)
        {
            const char name[2]{c, 0};
            typeKey (XStringToKeysym (c == '-' ? "minus" : c == '.' ? "period" : name));
        }
    }

    void typeKey (KeySym key)
    {
        const auto code = XKeysymToKeycode (display(), key);
        XTestFakeKeyEvent (display(), code, True, CurrentTime);
        XTestFakeKeyEvent (display(), code, False, CurrentTime);
        XSync (display(), False);
        pump (30);
    }

    HostRecord record;
    LV2UI_Handle handle = nullptr;
    LV2UI_Widget widget = nullptr;

private:
    void step()
    {
        ASSERT_NE (handle, nullptr);
        EXPECT_EQ (idleInterface->idle (handle), 0) << "the UI closed itself";
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    const LV2UI_Descriptor* descriptor;
    const LV2UI_Idle_Interface* idleInterface = nullptr;
    const LV2UI_Resize* resizeInterface = nullptr;
    LV2UI_Resize hostResize{};
};

// The plug-in's parameters, read from the same processor the UI uses.
struct ParameterInfo
{
    std::string id;
    juce::NormalisableRange<float> range;
    float defaultValue;
};

std::vector<ParameterInfo> parameterTable()
{
    OSKELDAudioProcessor processor;
    std::vector<ParameterInfo> table;
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        table.push_back ({ranged->getParameterID().toStdString(), ranged->getNormalisableRange(),
                          ranged->convertFrom0to1 (ranged->getDefaultValue())});
    }
    return table;
}

uint32_t portOf (const std::string& id)
{
    const auto table = parameterTable();
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].id == id)
            return uint32_t (i);
    ADD_FAILURE() << "no parameter " << id;
    return 0;
}

class Lv2Ui : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (display(), nullptr) << "no X display (the test runs under xvfb-run)";
        int event = 0, error = 0, major = 0, minor = 0;
        ASSERT_TRUE (XTestQueryExtension (display(), &event, &error, &major, &minor)) << "the X server lacks XTest";
        ASSERT_EQ (library.error, "");
    }

    UiLibrary library;
};

TEST_F (Lv2Ui, ControlPortsFollowTheParameterTable)
{
    const auto table = parameterTable();
    ASSERT_EQ (table.size(), controlPortSymbols.size());
    for (size_t i = 0; i < table.size(); ++i)
        EXPECT_EQ (table[i].id, controlPortSymbols[i]) << "port " << i;
}

// A knob the host has set, then dragged up in the editor: the host hears the drag on
// the knob's own port, starting from the host's value, and hears nothing of its own value.
struct KnobCase
{
    const char* id;
    float faceX, faceY; // in artwork units
    bool syncOn;        // the speed knobs share a place; sync shows one of them
};

const KnobCase knobCases[]{
    {"delay", 151.0f, 170.0f, false}, {"lfo", 649.0f, 170.0f, false},        {"width", 188.0f, 336.0f, false},
    {"speed", 294.0f, 336.0f, false}, {"speedSynced", 294.0f, 336.0f, true}, {"feedback", 400.0f, 336.0f, false},
    {"color", 506.0f, 336.0f, false}, {"mix", 612.0f, 336.0f, false},
};

TEST_F (Lv2Ui, HostValuesMoveTheKnobsAndDragsReachTheHost)
{
    const auto table = parameterTable();
    for (const auto& knob : knobCases)
    {
        SCOPED_TRACE (knob.id);
        const auto port = portOf (knob.id);
        const auto& info = table[port];
        const auto span = info.range.end - info.range.start;
        // A host value well away from the default, with room above it for the drag.
        const auto defaultIsLow = info.defaultValue < info.range.start + 0.4f * span;
        const auto hostValue = info.range.snapToLegalValue (info.range.start + (defaultIsLow ? 0.6f : 0.2f) * span);

        OpenUi ui (library);
        ASSERT_TRUE (ui.isOpen());
        if (knob.syncOn)
            ui.sendPortValue (portOf ("sync"), 1.0f);
        ui.sendPortValue (port, hostValue);
        ui.pump (settleMs);
        EXPECT_TRUE (ui.record.writes.empty()) << "the UI echoed a host value, port " << ui.record.writes[0].port;
        ui.record.writes.clear();

        ui.pointerTo (knob.faceX, knob.faceY);
        ui.drag (0, -dragPixels);
        ASSERT_TRUE (ui.pumpUntil ([&] { return !ui.record.writes.empty(); })) << "the drag reached no port";

        float previous = hostValue;
        for (const auto& write : ui.record.writes)
        {
            EXPECT_EQ (write.port, port);
            EXPECT_EQ (write.size, sizeof (float));
            EXPECT_EQ (write.protocol, 0u);
            EXPECT_GE (write.value, previous) << "an upward drag only raises the value";
            EXPECT_LE (write.value, info.range.end);
            EXPECT_EQ (write.value, info.range.snapToLegalValue (write.value)) << "not a value of the parameter";
            previous = write.value;
        }
        // Started from the host's value: a drag from the default would land elsewhere.
        const auto first = ui.record.writes.front().value;
        EXPECT_GT (first, hostValue);
        EXPECT_LT (first, hostValue + 0.2f * span);
    }
}

// The sync switch set by the host and clicked: the click turns it off again.
TEST_F (Lv2Ui, HostValueSetsTheSyncSwitchAndAClickReachesTheHost)
{
    const auto port = portOf ("sync");
    for (const float hostValue : {1.0f, 0.0f})
    {
        SCOPED_TRACE (hostValue);
        OpenUi ui (library);
        ASSERT_TRUE (ui.isOpen());
        ui.sendPortValue (port, hostValue);
        ui.pump (settleMs);
        EXPECT_TRUE (ui.record.writes.empty());

        ui.pointerTo (368.0f, 104.0f);
        ui.button (true);
        ui.button (false);
        ASSERT_TRUE (ui.pumpUntil ([&] { return !ui.record.writes.empty(); }));
        ASSERT_EQ (ui.record.writes.size(), 1u);
        EXPECT_EQ (ui.record.writes[0].port, port);
        EXPECT_EQ (ui.record.writes[0].value, 1.0f - hostValue);
    }
}

// A value typed into the output read-out goes to the host, and the host's level sets it.
TEST_F (Lv2Ui, OutputReadoutTalksToTheHost)
{
    OpenUi ui (library);
    ASSERT_TRUE (ui.isOpen());
    ui.pointerTo (712.0f, 355.0f);
    ui.button (true);
    ui.button (false);
    ui.typeText ("-7.5");
    ui.typeKey (XK_Return);
    const auto output = portOf ("output");
    ASSERT_TRUE (ui.pumpUntil ([&] { return !ui.record.writes.empty(); }));
    EXPECT_EQ (ui.record.writes.back().port, output);
    EXPECT_EQ (ui.record.writes.back().value, -7.5f);

    // The host's level then sets the read-out: the arrow key steps from it.
    ui.record.writes.clear();
    constexpr float hostLevel = 12.0f;
    ui.sendPortValue (output, hostLevel);
    ui.pump (settleMs);
    EXPECT_TRUE (ui.record.writes.empty());
    ui.typeKey (XK_Up);
    ASSERT_TRUE (ui.pumpUntil ([&] { return !ui.record.writes.empty(); }));
    EXPECT_EQ (ui.record.writes.back().port, output);
    EXPECT_GT (ui.record.writes.back().value, hostLevel);
    EXPECT_LT (ui.record.writes.back().value, hostLevel + 1.0f);
}

// A host value arriving while the user drags a knob (often the host's echo of an earlier
// step) does not take the drag over; after it, the host's values move the knob again.
TEST_F (Lv2Ui, HostValuesDuringADragDoNotTakeItOver)
{
    OpenUi ui (library);
    ASSERT_TRUE (ui.isOpen());
    const auto delay = portOf ("delay");
    const auto span = parameterTable()[delay].range.end;
    constexpr float hostValue = 150.0f;

    ui.pointerTo (151.0f, 170.0f);
    ui.button (true);
    ui.movePointerBy (0, -dragPixels / 2);
    ui.sendPortValue (delay, hostValue);
    ui.movePointerBy (0, -dragPixels / 2);
    ui.button (false);
    ASSERT_TRUE (ui.pumpUntil ([&] { return ui.record.writes.size() >= 2; }));
    EXPECT_LT (ui.record.writes.back().value, 0.2f * span) << "the host's value took over the drag";

    ui.sendPortValue (delay, hostValue);
    ui.record.writes.clear();
    ui.drag (0, -dragPixels);
    ASSERT_TRUE (ui.pumpUntil ([&] { return !ui.record.writes.empty(); }));
    EXPECT_GT (ui.record.writes.front().value, hostValue) << "the host's value after the drag was lost";
}

// Ports other than the parameters, and values that are no values, leave the editor alone.
TEST_F (Lv2Ui, IgnoresPortsAndValuesItHasNoControlFor)
{
    OpenUi ui (library);
    ASSERT_TRUE (ui.isOpen());
    const auto delay = portOf ("delay");
    const float nan = std::nanf ("");
    const float bad[]{nan, INFINITY};
    for (const auto value : bad)
        ui.sendPortValue (delay, value);
    for (uint32_t port = uint32_t (controlPortSymbols.size()); port < 16; ++port)
        ui.sendPortValue (port, 1.0f);
    ui.pump (settleMs);
    EXPECT_TRUE (ui.record.writes.empty());

    // Still at its default: a drag starts from 0 ms.
    ui.pointerTo (151.0f, 170.0f);
    ui.drag (0, -dragPixels);
    ASSERT_TRUE (ui.pumpUntil ([&] { return !ui.record.writes.empty(); }));
    EXPECT_EQ (ui.record.writes.front().port, delay);
    EXPECT_LT (ui.record.writes.front().value, 0.2f * parameterTable()[delay].range.end);
}

// The host's size requests: the editor takes the largest size of its own proportions and
// limits that fits, the window shows it, and the host hears of any size it did not ask for.
TEST_F (Lv2Ui, FollowsTheHostsSizeAndTellsItTheSize)
{
    OpenUi ui (library);
    ASSERT_TRUE (ui.isOpen());
    const Size artwork{OSKELDAudioProcessorEditor::editorWidth, OSKELDAudioProcessorEditor::editorHeight};
    ASSERT_FALSE (ui.record.sizeRequests.empty()) << "the UI never told the host its size";
    EXPECT_EQ (ui.record.sizeRequests.back(), artwork);
    EXPECT_EQ (ui.size(), artwork);

    const auto ratio = OSKELDAudioProcessorEditor::editorWidth / OSKELDAudioProcessorEditor::editorHeight;
    const auto minimum = OSKELDAudioProcessorEditor::minimumWidth;
    const auto maximum = OSKELDAudioProcessorEditor::maximumWidth;
    const Size requests[]{{1000, 500}, {1200, 700}, {1300, 600}, {100, 50}, {5000, 3000}, {802, 401}};
    for (const auto request : requests)
    {
        SCOPED_TRACE (testing::Message() << "request " << request);
        const auto fitting = std::min (request.width, request.height * ratio);
        const auto width = std::clamp (fitting, minimum, maximum);
        const Size expected{width, width / ratio};
        ui.record.sizeRequests.clear();
        EXPECT_EQ (ui.askForSize (request.width, request.height), 0);
        EXPECT_TRUE (ui.pumpUntil ([&] { return ui.size() == expected; })) << "window is " << ui.size();
        if (expected == request)
            EXPECT_TRUE (ui.record.sizeRequests.empty()) << "the host's own size was sent back";
        else
        {
            ASSERT_FALSE (ui.record.sizeRequests.empty()) << "the host was not told the size it got";
            EXPECT_EQ (ui.record.sizeRequests.back(), expected);
        }
    }

    // A host that resizes the UI's window itself, without asking through ui:resize.
    ui.record.sizeRequests.clear();
    XResizeWindow (display(), ui.widgetWindow(), 1000, 600);
    XSync (display(), False);
    const Size fitted{1000, 1000 / ratio};
    EXPECT_TRUE (ui.pumpUntil ([&] { return ui.size() == fitted; })) << "window is " << ui.size();
    ASSERT_FALSE (ui.record.sizeRequests.empty()) << "the host was not told the size it got";
    EXPECT_EQ (ui.record.sizeRequests.back(), fitted);

    // The editor's corner grip: the window grows, and the host follows.
    ui.askForSize (artwork.width, artwork.height);
    ui.pump (100);
    ui.record.sizeRequests.clear();
    const auto before = ui.size();
    ui.pointerToPixel (before.width - 4, before.height - 4);
    ui.drag (200, 100);
    ASSERT_TRUE (ui.pumpUntil ([&] { return !ui.record.sizeRequests.empty(); })) << "the grip told the host nothing";
    const auto after = ui.record.sizeRequests.back();
    EXPECT_GT (after.width, before.width);
    EXPECT_EQ (after.width, after.height * ratio);
    EXPECT_TRUE (ui.pumpUntil ([&] { return ui.size() == after; })) << "window is " << ui.size();
}

// A host opens and closes the UI again and again, several at once, and may unload the
// library in between; each new one still works.
TEST_F (Lv2Ui, OpensAndClosesRepeatedly)
{
    constexpr int rounds = 6;
    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE (round);
        UiLibrary reopened;
        ASSERT_EQ (reopened.error, "");
        auto first = std::make_unique<OpenUi> (reopened);
        auto second = std::make_unique<OpenUi> (reopened);
        ASSERT_TRUE (first->isOpen());
        ASSERT_TRUE (second->isOpen());
        first->sendPortValue (0, 100.0f);
        second->sendPortValue (0, 50.0f);
        // Closed in the order they opened in one round, the other way round in the next;
        // in every other pair of rounds the host's window goes first.
        auto& closing = round % 2 == 0 ? first : second;
        if (round / 2 % 2 == 1)
            closing->destroyParentWindow();
        closing.reset();
        auto& remaining = first != nullptr ? *first : *second;
        remaining.pump (50);
        remaining.pointerTo (151.0f, 170.0f);
        remaining.drag (0, -dragPixels);
        ASSERT_TRUE (remaining.pumpUntil ([&] { return !remaining.record.writes.empty(); }));
        const auto start = round % 2 == 0 ? 50.0f : 100.0f;
        EXPECT_GT (remaining.record.writes.front().value, start);
        EXPECT_LT (remaining.record.writes.front().value, start + 20.0f) << "moved from the other UI's value";
    }
}

// Refused without the host window it needs, and for another plug-in.
TEST_F (Lv2Ui, RefusesWithoutAParentWindowOrForAnotherPlugin)
{
    EXPECT_FALSE (OpenUi (library, QUILLMOTH_LV2_URI, false).isOpen());
    EXPECT_FALSE (OpenUi (library, "urn:example:another-plugin").isOpen());
}
} // namespace

namespace
{
int ignoreXError (Display*, XErrorEvent*) { return 0; }
} // namespace

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    XInitThreads();
    XSetErrorHandler (ignoreXError);
    return RUN_ALL_TESTS();
}
