#include "engine/rate_conversion.h"

#include "engine/integer_division.h"

#include <algorithm>

void RateConversion::prepare (double hostRate, double internalRate, int numChannels, int maxHostBlock)
{
    maxHostBlock = std::max (maxHostBlock, 1);
    up.prepare (hostRate, internalRate, numChannels, maxHostBlock);

    // Host sample j comes back from internal position (j − D) · up / down: the down
    // stage's offset is −D · up in its own steps of 1 / down.
    const auto ratio = up.ratio();
    const int Ku = up.halfLength();
    // Back down by a whole factor, the filter only has to keep the model's own harmonics
    // (40 dB or more below the signal) from folding into the band: 80 dB leaves them
    // 120 dB down. A fractional ratio also makes images, which get the full 100 dB.
    const double downAttenuation = ratio.up % ratio.down == 0 ? 80.0 : PolyphaseResampler::defaultAttenuationDb;
    const int Kd = PolyphaseResampler::halfLengthFor (internalRate, hostRate, downAttenuation);

    // Host outputs ready once N host inputs have arrived, for a latency D.
    auto hostOutputsReady = [&] (std::int64_t N, std::int64_t D) {
        const std::int64_t internalReady = up.outputsReadyAfter (N);
        return std::max<std::int64_t> (0, ceilDiv ((internalReady - Kd) * ratio.down + D * ratio.up, ratio.up));
    };

    // Enough in every case: the up stage's wait plus the down stage's, in host samples.
    const std::int64_t enough = Ku + ceilDiv ((std::int64_t) Kd * ratio.down, ratio.up) + 1;
    // The pattern of ready counts repeats every `down` host samples once both stages run.
    const std::int64_t horizon = enough + Ku + 2 * (std::int64_t) ratio.down + 2;

    auto sufficient = [&] (std::int64_t D) {
        for (std::int64_t N = 1; N <= horizon; ++N)
            if (hostOutputsReady (N, D) < N)
                return false;
        return true;
    };

    std::int64_t D = enough;
    while (D > 0 && sufficient (D - 1))
        --D;

    latency = (int) D;
    down.prepare (internalRate, hostRate, numChannels, maxInternalSamplesPerBlock(), -D * ratio.up, downAttenuation);
}

void RateConversion::reset() noexcept
{
    up.reset();
    down.reset();
}

int RateConversion::toInternal (const float* const* host, int n, float* const* internal) noexcept
{
    up.push (host, n);
    return up.pull (internal, maxInternalSamplesPerBlock());
}

void RateConversion::toHost (const float* const* internal, int m, float* const* host, int n) noexcept
{
    down.push (internal, m);
    down.pull (host, n);
}
