// The LV2 entry point of the editor's UI library: one X11 UI, resizable in both
// directions, driven by the host's idle calls.
#include "Lv2EditorUi.h"

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

#include <cstring>

namespace
{
const void* featureData (const LV2_Feature* const* features, const char* uri)
{
    if (features == nullptr)
        return nullptr;
    for (auto* const* feature = features; *feature != nullptr; ++feature)
        if (std::strcmp ((*feature)->URI, uri) == 0)
            return (*feature)->data;
    return nullptr;
}

LV2UI_Handle instantiate (const LV2UI_Descriptor*, const char* pluginUri, const char*,
                          LV2UI_Write_Function writeFunction, LV2UI_Controller controller, LV2UI_Widget* widget,
                          const LV2_Feature* const* features)
{
    // An X11 UI lives inside the host's window; without one there is nothing to show.
    auto* parent = const_cast<void*> (featureData (features, LV2_UI__parent));
    if (parent == nullptr || widget == nullptr || pluginUri == nullptr ||
        std::strcmp (pluginUri, QUILLMOTH_LV2_PLUGIN_URI) != 0)
        return nullptr;

    Lv2EditorUi::Host host;
    host.write = writeFunction;
    host.controller = controller;
    host.resize = static_cast<const LV2UI_Resize*> (featureData (features, LV2_UI__resize));

    auto* ui = new Lv2EditorUi (parent, host);
    *widget = ui->widget();
    return ui;
}

void cleanup (LV2UI_Handle handle) { delete static_cast<Lv2EditorUi*> (handle); }

void portEvent (LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
{
    static_cast<Lv2EditorUi*> (handle)->portEvent (port, size, format, buffer);
}

int idle (LV2UI_Handle handle) { return static_cast<Lv2EditorUi*> (handle)->idle(); }

// As extension data, the host calls ui_resize with the UI's own handle.
int resizeFromHost (LV2UI_Feature_Handle handle, int width, int height)
{
    return static_cast<Lv2EditorUi*> (handle)->resizeFromHost (width, height);
}

const void* extensionData (const char* uri)
{
    static const LV2UI_Idle_Interface idleInterface{idle};
    static const LV2UI_Resize resizeInterface{nullptr, resizeFromHost};
    if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
        return &idleInterface;
    if (std::strcmp (uri, LV2_UI__resize) == 0)
        return &resizeInterface;
    return nullptr;
}

const LV2UI_Descriptor descriptor{QUILLMOTH_LV2_UI_URI, instantiate, cleanup, portEvent, extensionData};
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}
