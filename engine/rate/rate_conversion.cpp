#include "engine/rate/rate_conversion.h"

#include "engine/rate/filter_design.h"
#include "engine/rate/integer_division.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace
{
// Images of the host's band get the full attenuation. Back down by a whole factor, the
// filter only has to keep the model's own harmonics (40 dB or more below the signal) from
// folding into the band: 80 dB leaves them 120 dB down. A fractional ratio also makes
// images, which get the full 100 dB.
constexpr double wholeFactorDownAttenuation = 80.0;
constexpr double fullAttenuation = PolyphaseResampler::defaultAttenuationDb;
// Kaiser's formula overrates a filter as short as the step after a half-band stage:
// designed for the full attenuation the steps keep their images about 96 dB down, designed
// for 6 dB more at least 101.7 dB, at every host rate that takes that route.
constexpr double stepAttenuation = fullAttenuation + 6.0;
// The same holds for the half-band stages on the way in, most for the shortest (96 kHz
// hosts: 91 dB where 100 were asked); 4 dB more gives 102.5 dB or more, in the latency
// each rate has always had.
constexpr double halfBandUpAttenuation = fullAttenuation + 4.0;

// Outputs of a polyphase stage ready once n inputs have arrived (PolyphaseResampler's rule).
std::int64_t polyphaseReady (std::int64_t n, int K, ResamplingRatio r, std::int64_t offset)
{
    return std::max<std::int64_t> (0, ceilDiv ((n - K) * r.up - offset, r.down));
}

// The least latency for which every host output is ready by the time its block returns:
// the host outputs ready after N inputs are at least N. The pattern repeats every
// `period` host samples once every stage runs, which it does after about `reach`.
int leastSufficientLatency (int period, int reach, const std::function<std::int64_t (std::int64_t, std::int64_t)>& ready)
{
    const std::int64_t horizon = 4 * ((std::int64_t) period + reach) + 64;
    auto sufficient = [&] (std::int64_t D) {
        for (std::int64_t N = 1; N <= horizon; ++N)
            if (ready (N, D) < N)
                return false;
        return true;
    };

    std::int64_t D = 0;
    while (! sufficient (D))
        ++D;
    return (int) D;
}

int sizeMiddle (std::vector<std::vector<float>>& buffers, std::vector<float*>& pointers, int numChannels, int length)
{
    length = std::max (length, 1);
    buffers.assign ((size_t) numChannels, std::vector<float> ((size_t) length, 0.0f));
    pointers.clear();
    for (auto& b : buffers)
        pointers.push_back (b.data());
    return length;
}
} // namespace

int RateConversion::singleFilterLatency (double hostRate, double internalRate)
{
    // Host sample j comes back from internal position (j − D) · up / down: the down
    // stage's offset is −D · up in its own steps of 1 / down.
    const auto ratio = ResamplingRatio::between (hostRate, internalRate);
    const int Ku = PolyphaseResampler::halfLengthFor (hostRate, internalRate);
    const double downAttenuation = ratio.up % ratio.down == 0 ? wholeFactorDownAttenuation : fullAttenuation;
    const int Kd = PolyphaseResampler::halfLengthFor (internalRate, hostRate, downAttenuation);

    auto hostOutputsReady = [&] (std::int64_t N, std::int64_t D) {
        const std::int64_t internalReady = polyphaseReady (N, Ku, ratio, 0);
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

    return (int) D;
}

void RateConversion::prepare (double hostRate, double internalRate, int numChannels, int maxHostBlock)
{
    maxHostBlock = std::max (maxHostBlock, 1);
    overall = ResamplingRatio::between (hostRate, internalRate);
    latency = singleFilterLatency (hostRate, internalRate);

    // The step after a half-band stage must divide exactly, as the rates do.
    const auto step = ResamplingRatio::between (2.0 * hostRate, internalRate);
    const bool stepIsExact = std::abs (2.0 * hostRate * step.up / step.down - internalRate) < 1.0e-6 * internalRate;

    // The shorter routes where the latency allows them, which it does wherever the
    // single filter is long.
    if (overall.up == 2 && overall.down == 1 && prepareHalfBand (hostRate, numChannels, maxHostBlock))
        return;

    if (overall.up > 2 * overall.down && overall.up % overall.down != 0 && stepIsExact
        && prepareHalfBandThenPolyphase (hostRate, internalRate, numChannels, maxHostBlock))
        return;

    route = Route::polyphase;
    up.prepare (hostRate, internalRate, numChannels, maxHostBlock);
    maxInternal = up.maxOutputsPerPush();
    const double downAttenuation = overall.up % overall.down == 0 ? wholeFactorDownAttenuation : fullAttenuation;
    down.prepare (internalRate, hostRate, numChannels, maxInternal, -(std::int64_t) latency * overall.up, downAttenuation);
}

bool RateConversion::prepareHalfBand (double hostRate, int numChannels, int maxHostBlock)
{
    upHalfBand.prepare (HalfBandConverter::Direction::up, hostRate, numChannels, maxHostBlock, halfBandUpAttenuation);
    const int downReach = HalfBandConverter::reachFor (hostRate, wholeFactorDownAttenuation);

    // Host sample j comes back from internal position 2 (j − D): the offset is −2D.
    const auto least = leastSufficientLatency (1, upHalfBand.reach() + downReach, [&] (std::int64_t N, std::int64_t D) {
        const std::int64_t internalReady = upHalfBand.outputsReadyAfter (N);
        return std::max<std::int64_t> (0, floorDiv (internalReady + 2 * D - 2 * downReach, 2) + 1);
    });

    if (least > latency)
        return false;

    route = Route::halfBand;
    maxInternal = upHalfBand.maxOutputsPerPush();
    downHalfBand.prepare (HalfBandConverter::Direction::down, hostRate, numChannels, maxInternal + 2 * latency + 16,
                          wholeFactorDownAttenuation, -2 * (std::int64_t) latency);
    return true;
}

bool RateConversion::prepareHalfBandThenPolyphase (double hostRate, double internalRate, int numChannels, int maxHostBlock)
{
    // Past the half-band stage nothing but its -100 dB remainder lies between the host's
    // band and that band's image about twice the host rate; the way back has to keep what
    // would fold onto the band below the half-band stage's stop edge clear.
    const double passEdge = filter_design::passEdge (hostRate);
    const FilterBand upBand { passEdge, 2.0 * hostRate - passEdge };
    const FilterBand downBand { passEdge, hostRate + passEdge };
    const double middleRate = 2.0 * hostRate;

    upHalfBand.prepare (HalfBandConverter::Direction::up, hostRate, numChannels, maxHostBlock, halfBandUpAttenuation);
    up.prepare (middleRate, internalRate, numChannels, upHalfBand.maxOutputsPerPush(), 0, stepAttenuation, upBand);
    const auto back = ResamplingRatio::between (internalRate, middleRate);
    const int Kd = PolyphaseResampler::halfLengthFor (internalRate, middleRate, stepAttenuation, downBand);
    const int downReach = HalfBandConverter::reachFor (hostRate, wholeFactorDownAttenuation);

    // Host sample j comes back from middle-rate sample 2 (j − D), which the polyphase step
    // reads at internal position 2 (j − D) · down / up: its offset is −2D · down.
    const auto least = leastSufficientLatency (overall.down, upHalfBand.reach() + Kd + downReach,
                                               [&] (std::int64_t N, std::int64_t D) {
                                                   const auto internalReady = up.outputsReadyAfter (upHalfBand.outputsReadyAfter (N));
                                                   const auto middleReady = polyphaseReady (internalReady, Kd, back, -2 * D * back.down);
                                                   return std::max<std::int64_t> (0, floorDiv (middleReady - 2 * downReach, 2) + 1);
                                               });

    if (least > latency)
        return false;

    route = Route::halfBandThenPolyphase;
    maxInternal = up.maxOutputsPerPush();
    // The half-band stage writes straight into the polyphase step's history.
    upMiddlePointers.assign ((size_t) numChannels, nullptr);
    upMiddleLength = upHalfBand.maxOutputsPerPush();
    down.prepare (internalRate, middleRate, numChannels, maxInternal, -2 * (std::int64_t) latency * back.down,
                  stepAttenuation, downBand);

    // The outputs the delay lets the polyphase step make ready from the stream's leading
    // zeros come on top of a push's worth, once.
    downMiddleLength = sizeMiddle (downMiddle, downMiddlePointers, numChannels, down.maxOutputsPerPush() + 2 * latency + 16);
    downHalfBand.prepare (HalfBandConverter::Direction::down, hostRate, numChannels, downMiddleLength,
                          wholeFactorDownAttenuation);
    return true;
}

void RateConversion::reset() noexcept
{
    up.reset();
    down.reset();
    upHalfBand.reset();
    downHalfBand.reset();
}

int RateConversion::toInternal (const float* const* host, int n, float* const* internal) noexcept
{
    switch (route)
    {
        case Route::polyphase:
            up.push (host, n);
            return up.pull (internal, maxInternal);

        case Route::halfBand:
            upHalfBand.push (host, n);
            return upHalfBand.pull (internal, maxInternal);

        case Route::halfBandThenPolyphase:
        {
            upHalfBand.push (host, n);
            // The room first: making it may move the step's history, and with it the tail.
            const int room = std::min (upMiddleLength, up.pushRoom());
            for (size_t c = 0; c < upMiddlePointers.size(); ++c)
                upMiddlePointers[c] = up.pushTail ((int) c);
            up.pushed (upHalfBand.pull (upMiddlePointers.data(), room));
            return up.pull (internal, maxInternal);
        }
    }

    return 0;
}

void RateConversion::toHost (const float* const* internal, int m, float* const* host, int n) noexcept
{
    switch (route)
    {
        case Route::polyphase:
            down.push (internal, m);
            down.pull (host, n);
            return;

        case Route::halfBand:
            downHalfBand.push (internal, m);
            downHalfBand.pull (host, n);
            return;

        case Route::halfBandThenPolyphase:
        {
            down.push (internal, m);
            const int middle = down.pull (downMiddlePointers.data(), downMiddleLength);
            downHalfBand.push (downMiddlePointers.data(), middle);
            downHalfBand.pull (host, n);
            return;
        }
    }
}
