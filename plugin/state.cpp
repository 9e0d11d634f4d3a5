/*
 * Turns a plug-in's parameter values into a binary block and sets them again from one. Writing
 * takes a copy of the value tree and lets JUCE frame its XML. Reading runs in stages, each of
 * which can refuse the block: the header and length, the UTF-8 check, then a small XML reader that
 * collects the root's "PARAM" children as text. isTaken() stops there, while restore() goes on to
 * match the collected entries to the processor's parameters by ID. As parsing is over before the
 * first parameter is set, a refused block leaves no half-restored state.
 */
#include "plugin/state.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plugin_state
{
namespace
{
// Compared with the first four bytes read as little-endian, so the bytes 56 43 32 21 (hex) give
// this value on a machine of either byte order.
constexpr juce::uint32 magicNumber = 0x21324356; // "VC2!"

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, and none of
// the control characters that XML forbids.
bool isWellFormedText (const unsigned char* text, size_t size)
{
    size_t i = 0;

    while (i < size)
    {
        const unsigned lead = text[i];

        if (lead < 0x80)
        {
            if (lead < 0x20 && lead != '\t' && lead != '\n' && lead != '\r')
                return false;

            ++i;
            continue;
        }

        // The lead byte gives the sequence's length, its own payload bits and the smallest code
        // point that needs that length. For E2 82 AC the payload starts as 2, becomes 0x82 and
        // ends as 0x20AC, which is above 0x800 and so passes.
        size_t length = 0;
        unsigned codePoint = 0, smallest = 0;

        if ((lead & 0xe0) == 0xc0)
            length = 2, codePoint = lead & 0x1f, smallest = 0x80;
        else if ((lead & 0xf0) == 0xe0)
            length = 3, codePoint = lead & 0x0f, smallest = 0x800;
        else if ((lead & 0xf8) == 0xf0)
            length = 4, codePoint = lead & 0x07, smallest = 0x10000;
        else
            return false;

        // Must come before the loop below, which reads up to text[i + length - 1]. The subtraction
        // cannot wrap, because i is below size here.
        if (size - i < length)
            return false;

        for (size_t k = 1; k < length; ++k)
        {
            if ((text[i + k] & 0xc0) != 0x80)
                return false;

            codePoint = (codePoint << 6) | (text[i + k] & 0x3fu);
        }

        // The bytes C0 AF decode to 0x2F, below the 0x80 that a two-byte form must reach, so this
        // overlong slash is refused.
        if (codePoint < smallest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        i += length;
    }

    return true;
}

bool isXmlCharacter (unsigned long c)
{
    // Applied to numeric references, which isWellFormedText() sees just as plain ASCII: "&#0;" or
    // "&#xD800;" passes that check and has to be stopped here.
    return c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c <= 0xd7ff) || (c >= 0xe000 && c <= 0xfffd)
           || (c >= 0x10000 && c <= 0x10ffff);
}

void appendUtf8 (std::string& s, unsigned long c)
{
    // Expects a code point up to 0x10FFFF, which readValue() has ensured. 0xE9 takes the second
    // branch and becomes C3 A9: 0xC0 | 3, then 0x80 | 0x29.
    if (c < 0x80)
        s += (char) c;
    else if (c < 0x800)
        s += (char) (0xc0 | (c >> 6)), s += (char) (0x80 | (c & 0x3f));
    else if (c < 0x10000)
        s += (char) (0xe0 | (c >> 12)), s += (char) (0x80 | ((c >> 6) & 0x3f)), s += (char) (0x80 | (c & 0x3f));
    else
        s += (char) (0xf0 | (c >> 18)), s += (char) (0x80 | ((c >> 12) & 0x3f)), s += (char) (0x80 | ((c >> 6) & 0x3f)),
            s += (char) (0x80 | (c & 0x3f));
}

// A "PARAM" child of the root as the block names it.
struct SavedParameter
{
    std::string id;
    std::string value;
    // Tells a missing "value" attribute from an empty one; restore() passes over an entry without
    // it.
    bool hasValue = false;
};

// Reads the XML subset that write() produces. It never looks outside the text it is
// given, keeps no state per nesting level beyond a bounded stack of names, and takes
// linear time, so any bytes are safe.
class Reader
{
public:
    // Holds a view, not a copy: the block's bytes must outlive the reader, and the element names
    // it returns point into them too.
    explicit Reader (std::string_view textToRead) : text (textToRead) {}

    // Entries are appended as they are met, so after a false return the vector may hold some of
    // them and must be dropped, as the free read() does.
    bool read (const juce::String& rootType, std::vector<SavedParameter>& parameters)
    {
        skipSpace();

        // The character after "<?xml" is checked so that a longer name such as "<?xml-stylesheet"
        // does not pass for the declaration; it then fails as a start tag.
        if (startsWith ("<?xml") && (at (5) == '?' || isSpace (at (5))))
        {
            const auto end = text.find ("?>", pos);
            if (end == std::string_view::npos)
                return false;

            pos = end + 2;
            skipSpace();
        }

        std::string_view rootName;
        bool rootIsEmpty = false;

        // The root's attributes are checked for their form and dropped, as no parameter is passed
        // for them.
        if (! readStartTag (rootName, rootIsEmpty, nullptr)
            || ! rootType.equalsIgnoreCase (juce::String::fromUTF8 (rootName.data(), (int) rootName.size())))
            return false;

        // The names of the elements still waiting for their end tag, innermost last. A root
        // written as "<name/>" leaves it empty, and the block is then valid with no parameters in
        // it.
        std::vector<std::string_view> open;
        if (! rootIsEmpty)
            open.push_back (rootName);

        while (! open.empty())
        {
            // write() puts no text between elements.
            skipSpace();

            if (startsWith ("</"))
            {
                pos += 2;
                // The loop condition guarantees that back() exists. Unlike the root's type, an end
                // tag must match its start tag in letter case too.
                if (readName() != open.back())
                    return false;

                skipSpace();
                if (! consume ('>'))
                    return false;

                open.pop_back();
                continue;
            }

            SavedParameter parameter;
            std::string_view name;
            bool isEmpty = false;
            // One open name means the root alone, so this element is its direct child. A "PARAM"
            // nested deeper is parsed but not collected.
            const bool isParameter = open.size() == 1;

            if (! readStartTag (name, isEmpty, isParameter ? &parameter : nullptr))
                return false;

            // Repeated IDs are all kept in the order of the text; restore() uses the first.
            if (isParameter && name == "PARAM" && ! parameter.id.empty())
                parameters.push_back (std::move (parameter));

            if (! isEmpty)
            {
                // Bounds the stack at 16 names. A self-closing element adds no name, so it is
                // still accepted inside the sixteenth.
                if (open.size() >= (size_t) maximumDepth)
                    return false;

                open.push_back (name);
            }
        }

        // Nothing but white space may follow the root; a second element or stray text refuses the
        // block.
        skipSpace();
        return pos == text.size();
    }

private:
    static bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    static bool isNameStart (char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || (unsigned char) c >= 0x80;
    }

    static bool isNameCharacter (char c) { return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

    // Past the end this gives a zero, which equals none of the characters looked for: the text was
    // cut at its first zero, so none occurs inside it. Callers therefore need no length check of
    // their own.
    char at (size_t offset) const { return pos + offset < text.size() ? text[pos + offset] : '\0'; }
    // substr() throws when pos is beyond the end. That cannot happen as long as pos moves only
    // over characters already seen to be there; keep to this when adding a step.
    bool startsWith (std::string_view s) const { return text.substr (pos, s.size()) == s; }

    bool consume (char c)
    {
        if (at (0) != c)
            return false;

        ++pos;
        return true;
    }

    bool skipSpace()
    {
        const auto start = pos;
        while (pos < text.size() && isSpace (text[pos]))
            ++pos;
        return pos > start;
    }

    std::string_view readName()
    {
        const auto start = pos;

        // An empty result means that no name starts here, and pos has not moved. Bytes from 0x80
        // up count as letters, which relies on the UTF-8 check made beforehand.
        if (! isNameStart (at (0)))
            return {};

        while (pos < text.size() && isNameCharacter (text[pos]))
            ++pos;

        return text.substr (start, pos - start);
    }

    // An attribute value up to its closing quote, with its entities resolved into
    // `decoded` when that is given.
    bool readValue (std::string* decoded)
    {
        // The value ends at the same kind of quote that opened it, so the other kind may stand
        // inside it.
        const char quote = at (0);
        if (quote != '"' && quote != '\'')
            return false;

        ++pos;

        while (pos < text.size() && text[pos] != quote)
        {
            const char c = text[pos];

            if (c == '<')
                return false;

            if (c != '&')
            {
                if (decoded != nullptr)
                    *decoded += c;
                ++pos;
                continue;
            }

            // The longest entity write() can produce is "&#1114111;".
            const auto semicolon = text.substr (pos, 12).find (';');
            // The window of 12 characters includes the "&" and the semicolon. A reference padded
            // with zeros to 13, such as "&#0000000065;", is refused although it names a valid
            // character.
            if (semicolon == std::string_view::npos)
                return false;

            const auto end = pos + semicolon;

            const auto entity = text.substr (pos + 1, end - pos - 1);
            unsigned long character = 0;

            if (entity == "amp")
                character = '&';
            else if (entity == "lt")
                character = '<';
            else if (entity == "gt")
                character = '>';
            else if (entity == "quot")
                character = '"';
            else if (entity == "apos")
                character = '\'';
            else if (entity.size() > 1 && entity[0] == '#')
            {
                // Only a lower-case "x" marks hexadecimal, as in XML: "&#x41;" leaves the digits
                // "41" and gives "A", while "&#X41;" fails as a decimal number.
                const bool hex = entity[1] == 'x';
                const auto digits = entity.substr (hex ? 2 : 1);
                const auto result = std::from_chars (digits.data(), digits.data() + digits.size(), character, hex ? 16 : 10);

                // from_chars stops at the first character that is no digit and still reports
                // success, so the end pointer must be checked to refuse "&#12a;".
                if (digits.empty() || result.ec != std::errc() || result.ptr != digits.data() + digits.size()
                    || ! isXmlCharacter (character))
                    return false;
            }
            else
                return false;

            if (decoded != nullptr)
                appendUtf8 (*decoded, character);

            // Goes on after the semicolon, so a decoded character is never read again: "&amp;lt;"
            // yields the four characters "&lt;", not "<".
            pos = end + 1;
        }

        // Fails when the text ran out before the closing quote.
        return consume (quote);
    }

    // "<name attr="value" ...>" or "<name .../>". The "id" and "value" attributes go to
    // `parameter` when that is given.
    bool readStartTag (std::string_view& name, bool& isEmpty, SavedParameter* parameter)
    {
        if (! consume ('<'))
            return false;

        name = readName();
        if (name.empty())
            return false;

        bool seenId = false, seenValue = false;

        for (;;)
        {
            // Remembered because an attribute needs white space before it, while "/>" and ">" do
            // not: a="1"b="2" is refused, <a/> is not.
            const bool spaced = skipSpace();

            if (startsWith ("/>"))
            {
                pos += 2;
                isEmpty = true;
                return true;
            }

            if (consume ('>'))
            {
                isEmpty = false;
                return true;
            }

            const auto attribute = readName();
            if (! spaced || attribute.empty())
                return false;

            skipSpace();
            if (! consume ('='))
                return false;
            skipSpace();

            // Left null for any other attribute, whose value is then still checked for its form
            // but not stored.
            std::string* target = nullptr;

            if (parameter != nullptr && attribute == "id")
            {
                // exchange() returns the earlier flag, so a second "id" in the same tag refuses
                // the whole block instead of overwriting the first.
                if (std::exchange (seenId, true))
                    return false;
                target = &parameter->id;
            }
            else if (parameter != nullptr && attribute == "value")
            {
                if (std::exchange (seenValue, true))
                    return false;
                target = &parameter->value;
                parameter->hasValue = true;
            }

            if (! readValue (target))
                return false;
        }
    }

    std::string_view text;
    size_t pos = 0;
};

// A decimal number as write() writes it ("-4.25", "0.0", "1.5e-06"), and finite;
// anything else ("nan", "inf", "1e999", "12abc", "", " 3") is not a value.
std::optional<double> finiteNumber (const std::string& s)
{
    size_t i = 0;
    // Returns how many digits start at k and leaves moving i to the caller.
    const auto digitsFrom = [&s] (size_t k) {
        const auto start = k;
        while (k < s.size() && s[k] >= '0' && s[k] <= '9')
            ++k;
        return k - start;
    };

    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        ++i;

    // from_chars accepts a leading minus but no plus, so parsing has to start behind a plus.
    const size_t numberStart = ! s.empty() && s[0] == '+' ? 1 : 0;
    const auto whole = digitsFrom (i);
    i += whole;
    size_t fraction = 0;

    if (i < s.size() && s[i] == '.')
    {
        fraction = digitsFrom (++i);
        i += fraction;
    }

    // One digit on either side of the point is enough: "5." and ".5" pass, "." and "-" do not.
    if (whole + fraction == 0)
        return std::nullopt;

    if (i < s.size() && (s[i] == 'e' || s[i] == 'E'))
    {
        ++i;
        if (i < s.size() && (s[i] == '-' || s[i] == '+'))
            ++i;

        const auto exponent = digitsFrom (i);
        if (exponent == 0)
            return std::nullopt;
        i += exponent;
    }

    // The shape is checked by hand first because from_chars would itself accept "nan" and "inf".
    // For "1.5e-06", i goes from 1 after the whole part to 3 after the fraction, 5 after the
    // exponent's sign and 7 at the end, which is the size.
    if (i != s.size())
        return std::nullopt;

    double result = 0.0;
    const auto* first = s.data() + numberStart;
    // from_chars ignores the locale, so a host that has set a decimal comma does not change how
    // "-4.25" is read.
    const auto parsed = std::from_chars (first, s.data() + s.size(), result);

    if (parsed.ec != std::errc() || parsed.ptr != s.data() + s.size() || ! std::isfinite (result))
        return std::nullopt;

    return result;
}
} // namespace

void write (juce::AudioProcessorValueTreeState& state, juce::MemoryBlock& destination)
{
    // copyState writes every parameter's value of this moment into the tree under the
    // tree's lock, so the block never lags behind the last periodic update. The tree
    // holds nothing but the parameters: restore() never adds to it.
    const auto tree = state.copyState();

    if (auto xml = tree.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destination);
}

void writeWithout (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, juce::MemoryBlock& destination)
{
    auto tree = state.copyState();
    // The tree is a copy, so removing the child leaves the live state alone; the null argument
    // means that no undo step is recorded.
    tree.removeChild (tree.getChildWithProperty ("id", parameterId), nullptr);

    if (auto xml = tree.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destination);
}

namespace
{
// The saved parameters of a block, if the block is one restore() takes.
std::optional<std::vector<SavedParameter>> read (const juce::String& rootType, const void* data, int sizeInBytes)
{
    // The magic number and the length take 8 bytes, and at least one byte of text must follow.
    // This also turns away a negative size before it is used below.
    if (data == nullptr || sizeInBytes <= 8)
        return std::nullopt;

    const auto* bytes = static_cast<const unsigned char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != magicNumber)
        return std::nullopt;

    // A stored length of 2^31 or more becomes negative in the cast and is refused with the zero.
    const auto storedLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (storedLength <= 0)
        return std::nullopt;

    // A stored length beyond the data is read as far as the data goes; the text ends at
    // its terminating zero.
    auto length = (size_t) std::min (storedLength, sizeInBytes - 8);
    // With 208 bytes of data and a stored length of 300, the text is at most 200 bytes; a zero at
    // its offset 150 cuts it to 150.
    if (const auto* zero = std::memchr (bytes + 8, 0, length))
        length = (size_t) (static_cast<const unsigned char*> (zero) - (bytes + 8));

    // The length is tested first, so an oversized text is refused without the UTF-8 scan or the
    // parser running over it.
    if (length > (size_t) maximumTextLength || ! isWellFormedText (bytes + 8, length))
        return std::nullopt;

    std::vector<SavedParameter> saved;
    Reader reader ({ reinterpret_cast<const char*> (bytes + 8), length });

    if (! reader.read (rootType, saved))
        return std::nullopt;

    return saved;
}
} // namespace

bool isTaken (const juce::AudioProcessorValueTreeState& state, const void* data, int sizeInBytes)
{
    // Runs the same read() as restore(), so the two cannot disagree about a block. The parsed
    // entries are thrown away, which means the work is done twice when both are called.
    return read (state.state.getType().toString(), data, sizeInBytes).has_value();
}

bool restore (juce::AudioProcessorValueTreeState& state, const void* data, int sizeInBytes)
{
    const auto parsed = read (state.state.getType().toString(), data, sizeInBytes);
    if (! parsed)
        return false;

    const auto& saved = *parsed;

    // Walks the processor's parameters rather than the saved entries, so an unknown ID in a block
    // has no effect, and values are set in the processor's order whatever the order of the text.
    for (auto* parameter : state.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        const auto id = ranged->getParameterID().toStdString();
        const auto entry = std::find_if (saved.begin(), saved.end(), [&id] (const auto& s) { return s.id == id; });

        if (entry == saved.end() || ! entry->hasValue)
            continue;

        if (const auto value = finiteNumber (entry->value))
        {
            // Set even when the value looks unchanged: a switch that a host left at a
            // fraction such as 0.34 reads as off, and must be exactly 0 afterwards.
            const auto& range = ranged->getNormalisableRange();
            // Clamped as a double before narrowing: 1e300 is finite here but beyond a float's
            // range, and it ends up as the range's upper end.
            const auto plain = (float) juce::jlimit ((double) range.start, (double) range.end, *value);
            ranged->setValueNotifyingHost (ranged->convertTo0to1 (plain));
        }
    }

    // Reports that the block was readable, even if it named none of the parameters or gave no
    // usable value.
    return true;
}
} // namespace plugin_state
