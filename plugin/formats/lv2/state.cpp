/*
 * Restores a saved state from the text the host retrieves, in steps that each may end it with an
 * error status. The constructor maps the two URIDs once; a restore then checks the value's type,
 * lets isDecodable() judge the text, decodes it and asks plugin_state::isTaken() about the block.
 * The processor is given the block only in the last step, so a restore refused earlier leaves its
 * values alone.
 */
#include "plugin/formats/lv2/state.h"

#include "plugin/formats/lv2/bundle.h"
#include "plugin/processor.h"
#include "plugin/state.h"

#include "lv2/atom/atom.h"

#include <string>

namespace lv2_entry
{
bool isDecodable (const char* text, size_t size) noexcept
{
    constexpr size_t largestBlock = 8 + (size_t) plugin_state::maximumTextLength + 1;
    size_t i = 0, declared = 0;

    // The limit is tested after each digit, so a long run of digits is refused before declared can
    // overflow.
    for (; i < size && text[i] >= '0' && text[i] <= '9'; ++i)
        if ((declared = declared * 10 + (size_t) (text[i] - '0')) > largestBlock)
            return false;

    if (i == 0 || i >= size || text[i] != '.')
        return false;

    size_t characters = 0;
    for (++i; i < size && text[i] != 0; ++i)
        ++characters;

    // A character carries six bits: four give 4 * 6 / 8 = 3 bytes, so "3.abcd" passes and "4.abcd"
    // does not.
    return declared <= characters * 6 / 8;
}

StateRestore::StateRestore (const LV2_URID_Map& map)
    : key (map.map (map.handle, (stereoUri + ":StateString").toRawUTF8())), stringType (map.map (map.handle, LV2_ATOM__String))
{
}

LV2_State_Status StateRestore::operator() (VelariAudioProcessor& processor, LV2_State_Retrieve_Function retrieve,
                                           LV2_State_Handle state) const
{
    size_t size = 0;
    uint32_t type = 0, valueFlags = 0;
    const auto* text = static_cast<const char*> (retrieve (state, key, &size, &type, &valueFlags));

    if (text == nullptr)
        return LV2_STATE_ERR_NO_PROPERTY;
    if (type != stringType)
        return LV2_STATE_ERR_BAD_TYPE;
    if (! isDecodable (text, size))
        return LV2_STATE_ERR_UNKNOWN;

    // The framework's decoder passes over any character outside its alphabet; the bytes
    // beyond ASCII are left out before they reach a string that takes its bytes for ASCII.
    std::string characters;
    characters.reserve (size);
    for (size_t i = 0; i < size && text[i] != 0; ++i)
        if ((unsigned char) text[i] < 0x80)
            characters.push_back (text[i]);

    juce::MemoryBlock block;
    block.fromBase64Encoding (juce::String (characters.data(), characters.size()));

    if (! plugin_state::isTaken (processor.valueTreeState, block.getData(), (int) block.getSize()))
        return LV2_STATE_ERR_UNKNOWN;

    processor.setStateInformation (block.getData(), (int) block.getSize());
    return LV2_STATE_SUCCESS;
}
} // namespace lv2_entry
