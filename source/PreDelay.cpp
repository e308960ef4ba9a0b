#include "PreDelay.h"

#include "Kernels.h"

#include <cstring>

void PreDelay::process (int channel, const float* input, float* output, int numSamples)
{
    if (channel < 0 || channel >= static_cast<int> (lines.size()) || numSamples <= 0)
        return;

    auto& line = lines[static_cast<size_t> (channel)];
    auto& position = positions[static_cast<size_t> (channel)];

    // A block that would overwrite the history it still has to read goes sample by sample.
    if (numSamples + whole + 1 >= size)
    {
        processSampleBySample (line, position, input, output, numSamples);
        return;
    }

    // Store the block first; every read below looks at most whole + 1 samples back.
    const int first = std::min (numSamples, size - position);
    std::memcpy (line.data() + position, input, sizeof (float) * static_cast<size_t> (first));
    std::memcpy (line.data(), input + first, sizeof (float) * static_cast<size_t> (numSamples - first));

    if (whole == 0 && fraction == 0.0f)
    {
        position = (position + numSamples) % size;
        if (output != input) // no delay at all: the block leaves as it came
            std::memcpy (output, input, sizeof (float) * static_cast<size_t> (numSamples));
        return;
    }

    // Output i interpolates between the input whole samples back (newer) and the one
    // before it (older): newer + fraction * (older - newer).
    int older = position - whole - 1;
    if (older < 0)
        older += size;

    const float* data = line.data();
    int i = 0;
    while (i < numSamples)
    {
        const int run = std::min (numSamples - i, size - 1 - older); // no wrap inside a run
        kernels::interpolate (data + older, output + i, run, fraction);
        i += run;
        older += run;
        if (i < numSamples) // the newer sample is at the start of the line again
        {
            output[i] = data[0] + fraction * (data[size - 1] - data[0]);
            ++i;
            older = 0;
        }
    }

    position = (position + numSamples) % size;
}

void PreDelay::processSampleBySample (std::vector<float>& line, int& position, const float* input, float* output,
                                      int numSamples) const
{
    for (int i = 0; i < numSamples; ++i)
    {
        line[static_cast<size_t> (position)] = input[i];
        int newer = position - whole;
        if (newer < 0)
            newer += size;
        const int older = newer == 0 ? size - 1 : newer - 1;
        const float n = line[static_cast<size_t> (newer)];
        output[i] = n + fraction * (line[static_cast<size_t> (older)] - n);
        position = position + 1 == size ? 0 : position + 1;
    }
}
