// The plug-in's LV2 entry point: the descriptor hosts find through lv2_descriptor().
#include "Lv2Flanger.h"

#include <lv2/state/state.h>

#include <cstring>
#include <new>

namespace
{
// The handle is the pointer instantiate returned; it stays valid until cleanup deletes it.
Lv2Flanger& flanger (LV2_Handle instance) { return *static_cast<Lv2Flanger*> (instance); }

LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const* features)
{
    // The negated test also turns away a NaN rate, which a plain "<= 0" would let through.
    if (!(sampleRate > 0.0))
        return nullptr;
    // No exception may cross into the C host; a constructor that throws, including std::bad_alloc,
    // gives the host a null handle instead.
    try
    {
        return new Lv2Flanger (sampleRate, features);
    }
    catch (const std::exception&)
    {
        return nullptr;
    }
}

void connectPort (LV2_Handle instance, uint32_t port, void* data) { flanger (instance).connect (port, data); }
void activate (LV2_Handle instance) { flanger (instance).activate(); }
void run (LV2_Handle instance, uint32_t numSamples) { flanger (instance).run (numSamples); }
// Nothing to undo: activate only reserves memory, and playback restarts on the next activate.
void deactivate (LV2_Handle) {}
void cleanup (LV2_Handle instance) { delete &flanger (instance); }

LV2_State_Status save (LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t,
                       const LV2_Feature* const*)
{
    // As in instantiate, an exception from saving becomes an error status for the host.
    try
    {
        return flanger (instance).save (store, handle);
    }
    catch (const std::exception&)
    {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

LV2_State_Status restore (LV2_Handle instance, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, uint32_t,
                          const LV2_Feature* const*)
{
    try
    {
        return flanger (instance).restore (retrieve, handle);
    }
    catch (const std::exception&)
    {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

const void* extensionData (const char* uri)
{
    // Static, so the returned pointer outlives every call; the state interface is the only
    // extension offered.
    static const LV2_State_Interface state{save, restore};
    if (std::strcmp (uri, LV2_STATE__interface) == 0)
        return &state;
    return nullptr;
}

const LV2_Descriptor descriptor{QUILLMOTH_LV2_URI, instantiate, connectPort,  activate, run,
                                deactivate,        cleanup,     extensionData};
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    // The binary holds one plug-in, so only index 0 yields a descriptor; the null ends a host's
    // enumeration.
    return index == 0 ? &descriptor : nullptr;
}
