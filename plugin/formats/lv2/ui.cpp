/*
 * Puts a UI of our own around the framework's, so that parameter changes reach the host's ports.
 * The host holds a Ui handle, which the callbacks exchange for the framework's where they pass a
 * call on. Port values come in through portEvent(), which only records them; changes go out from
 * the idle callback, where tellHost() compares the processor's values with the recorded ones.
 * instantiate() fails without the host's instance-access feature, through which the processor's
 * values are reached.
 */
#include "plugin/formats/lv2/ui.h"

#include "plugin/formats/lv2/bundle.h"
#include "plugin/formats/lv2/ports.h"
#include "plugin/formats/lv2/ui_link.h"

#include "lv2/instance-access/instance-access.h"
#include "lv2/options/options.h"

#include <cstring>
#include <utility>
#include <vector>

namespace lv2_entry
{
namespace
{
struct Ui
{
    LV2UI_Handle inner = nullptr;
    UiLink* plugin = nullptr;
    LV2UI_Write_Function write = nullptr;
    LV2UI_Controller controller = nullptr;
    std::vector<float> hostValues;
    // Sized from hostValues, which must therefore stay declared above it. All unknown at first, so
    // the first pass compares each value with the host's alone.
    std::vector<float> processorValues = std::vector<float> (hostValues.size(), unknown);

    // Hands the host every value the editor, or a restored state, changed, as the value
    // of its port. A port the host moved that the processor has yet to take at its next
    // run is the host's change: answering it with the processor's old value would undo it.
    void tellHost()
    {
        const auto firstPort = plugin->firstParameterPort();

        for (size_t i = 0; i < hostValues.size(); ++i)
        {
            const float value = plugin->parameterValue (i);
            if (std::isnan (value))
                continue;

            // The exchange happens even for a value then skipped. If the host moves a port from
            // 0.2 to 0.8, the processor's old 0.2 is skipped by the first test and its later 0.8
            // by the second; an editor's 0.5 passes both and is written.
            if (same (value, std::exchange (processorValues[i], value)) || same (value, hostValues[i]))
                continue;

            hostValues[i] = value;
            // Noted before the write, so that ParameterPorts::take() already knows the value as an
            // echo when the host puts it on the port.
            plugin->editorWrites (i, value);
            write (controller, firstPort + (uint32_t) i, sizeof (float), 0, &value);
        }
    }
};

LV2UI_Handle instantiate (const LV2UI_Descriptor*, const char* pluginUri, const char* bundle, LV2UI_Write_Function write,
                          LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    UiLink* plugin = nullptr;
    std::vector<LV2_Feature> own;
    std::vector<const LV2_Feature*> pointers;

    for (auto f = features; f != nullptr && *f != nullptr; ++f)
        own.push_back (**f);

    // The framework's UI is given the framework's instance.
    for (auto& f : own)
    {
        if (std::strcmp (f.URI, LV2_INSTANCE_ACCESS_URI) == 0 && f.data != nullptr)
        {
            plugin = uiLinkOf (f.data);
            f.data = plugin->frameworkInstance();
        }
        // Addresses are taken only now that own has stopped growing; a push_back in the first loop
        // could have moved its elements.
        pointers.push_back (&f);
    }
    pointers.push_back (nullptr);

    if (plugin == nullptr)
        return nullptr;

    auto* inner = frameworkUi()->instantiate (frameworkUi(), pluginUri, bundle, write, controller, widget, pointers.data());
    if (inner == nullptr)
        return nullptr;

    return new Ui { inner, plugin, write, controller, std::vector<float> (plugin->parameterCount(), unknown) };
}

void cleanup (LV2UI_Handle handle)
{
    auto* ui = static_cast<Ui*> (handle);
    frameworkUi()->cleanup (ui->inner);
    delete ui;
}

void portEvent (LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
{
    auto* ui = static_cast<Ui*> (handle);
    const auto firstPort = ui->plugin->firstParameterPort();
    const auto index = (size_t) port - (size_t) firstPort;

    // With the first parameter at port 10, port 12 gives index 2, while port 3 wraps to a huge
    // index and is refused. Only format 0, a plain float, is read.
    if (port >= firstPort && index < ui->hostValues.size() && format == 0 && size == sizeof (float))
        ui->hostValues[index] = *static_cast<const float*> (buffer);
}

template <typename Interface>
const Interface* frameworkUiExtension (const char* uri)
{
    return static_cast<const Interface*> (frameworkUi()->extension_data (uri));
}

const void* extensionData (const char* uri)
{
    // The framework's idle runs first, so what the editor changes in it is told to the host in the
    // same call.
    static const LV2UI_Idle_Interface idle { [] (LV2UI_Handle handle) {
        auto* ui = static_cast<Ui*> (handle);
        const int result = frameworkUiExtension<LV2UI_Idle_Interface> (LV2_UI__idleInterface)->idle (ui->inner);
        ui->tellHost();
        return result;
    } };

    static const LV2UI_Resize resize { nullptr, [] (LV2UI_Feature_Handle handle, int width, int height) {
                                          return frameworkUiExtension<LV2UI_Resize> (LV2_UI__resize)->ui_resize (static_cast<Ui*> (handle)->inner, width, height);
                                      } };

    static const LV2_Options_Interface options {
        [] (LV2_Handle handle, LV2_Options_Option* o) {
            return frameworkUiExtension<LV2_Options_Interface> (LV2_OPTIONS__interface)->get (static_cast<Ui*> (handle)->inner, o);
        },
        [] (LV2_Handle handle, const LV2_Options_Option* o) {
            return frameworkUiExtension<LV2_Options_Interface> (LV2_OPTIONS__interface)->set (static_cast<Ui*> (handle)->inner, o);
        }
    };

    if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
        return &idle;
    if (std::strcmp (uri, LV2_UI__resize) == 0)
        return &resize;
    if (std::strcmp (uri, LV2_OPTIONS__interface) == 0)
        return &options;
    return frameworkUi()->extension_data (uri); // what needs no instance
}
} // namespace

const LV2UI_Descriptor& uiDescriptor()
{
    // Static, because the descriptor keeps a pointer to its characters.
    static const auto uri = uiUri.toStdString();
    static const LV2UI_Descriptor ui { uri.c_str(), instantiate, cleanup, portEvent, extensionData };
    return ui;
}
} // namespace lv2_entry
