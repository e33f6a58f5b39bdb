/*
 * Turns the markup of a label into the plain text it shows. MarkupReader reads the markup once:
 * tags, comments and declarations are dropped; the content of script, style and title is skipped;
 * breaking elements give a space; an image gives its alt text; character references are decoded.
 * Output is written into a buffer of the input's length through m_write, white space collapses to
 * single spaces, and a trailing space is trimmed. No-break spaces become plain spaces at the end,
 * after the collapsing.
 */
#include "text/markuptext.h"

#include <QStringRef>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// An entity's name and the code point it gives.
struct Entity {
    const char *name;
    uint code;
};

// clang-format off
// The HTML 4 entities and &apos;, sorted by name (byte order).
const Entity kEntities[] = {
    {"AElig", 198}, {"Aacute", 193}, {"Acirc", 194}, {"Agrave", 192}, {"Alpha", 913}, {"Aring", 197},
    {"Atilde", 195}, {"Auml", 196}, {"Beta", 914}, {"Ccedil", 199}, {"Chi", 935}, {"Dagger", 8225}, {"Delta", 916},
    {"ETH", 208}, {"Eacute", 201}, {"Ecirc", 202}, {"Egrave", 200}, {"Epsilon", 917}, {"Eta", 919}, {"Euml", 203},
    {"Gamma", 915}, {"Iacute", 205}, {"Icirc", 206}, {"Igrave", 204}, {"Iota", 921}, {"Iuml", 207}, {"Kappa", 922},
    {"Lambda", 923}, {"Mu", 924}, {"Ntilde", 209}, {"Nu", 925}, {"OElig", 338}, {"Oacute", 211}, {"Ocirc", 212},
    {"Ograve", 210}, {"Omega", 937}, {"Omicron", 927}, {"Oslash", 216}, {"Otilde", 213}, {"Ouml", 214},
    {"Phi", 934}, {"Pi", 928}, {"Prime", 8243}, {"Psi", 936}, {"Rho", 929}, {"Scaron", 352}, {"Sigma", 931},
    {"THORN", 222}, {"Tau", 932}, {"Theta", 920}, {"Uacute", 218}, {"Ucirc", 219}, {"Ugrave", 217},
    {"Upsilon", 933}, {"Uuml", 220}, {"Xi", 926}, {"Yacute", 221}, {"Yuml", 376}, {"Zeta", 918}, {"aacute", 225},
    {"acirc", 226}, {"acute", 180}, {"aelig", 230}, {"agrave", 224}, {"alefsym", 8501}, {"alpha", 945},
    {"amp", 38}, {"and", 8743}, {"ang", 8736}, {"apos", 39}, {"aring", 229}, {"asymp", 8776}, {"atilde", 227},
    {"auml", 228}, {"bdquo", 8222}, {"beta", 946}, {"brvbar", 166}, {"bull", 8226}, {"cap", 8745}, {"ccedil", 231},
    {"cedil", 184}, {"cent", 162}, {"chi", 967}, {"circ", 710}, {"clubs", 9827}, {"cong", 8773}, {"copy", 169},
    {"crarr", 8629}, {"cup", 8746}, {"curren", 164}, {"dArr", 8659}, {"dagger", 8224}, {"darr", 8595},
    {"deg", 176}, {"delta", 948}, {"diams", 9830}, {"divide", 247}, {"eacute", 233}, {"ecirc", 234},
    {"egrave", 232}, {"empty", 8709}, {"emsp", 8195}, {"ensp", 8194}, {"epsilon", 949}, {"equiv", 8801},
    {"eta", 951}, {"eth", 240}, {"euml", 235}, {"euro", 8364}, {"exist", 8707}, {"fnof", 402}, {"forall", 8704},
    {"frac12", 189}, {"frac14", 188}, {"frac34", 190}, {"frasl", 8260}, {"gamma", 947}, {"ge", 8805}, {"gt", 62},
    {"hArr", 8660}, {"harr", 8596}, {"hearts", 9829}, {"hellip", 8230}, {"iacute", 237}, {"icirc", 238},
    {"iexcl", 161}, {"igrave", 236}, {"image", 8465}, {"infin", 8734}, {"int", 8747}, {"iota", 953},
    {"iquest", 191}, {"isin", 8712}, {"iuml", 239}, {"kappa", 954}, {"lArr", 8656}, {"lambda", 955},
    {"lang", 9001}, {"laquo", 171}, {"larr", 8592}, {"lceil", 8968}, {"ldquo", 8220}, {"le", 8804},
    {"lfloor", 8970}, {"lowast", 8727}, {"loz", 9674}, {"lrm", 8206}, {"lsaquo", 8249}, {"lsquo", 8216},
    {"lt", 60}, {"macr", 175}, {"mdash", 8212}, {"micro", 181}, {"middot", 183}, {"minus", 8722}, {"mu", 956},
    {"nabla", 8711}, {"nbsp", 160}, {"ndash", 8211}, {"ne", 8800}, {"ni", 8715}, {"not", 172}, {"notin", 8713},
    {"nsub", 8836}, {"ntilde", 241}, {"nu", 957}, {"oacute", 243}, {"ocirc", 244}, {"oelig", 339}, {"ograve", 242},
    {"oline", 8254}, {"omega", 969}, {"omicron", 959}, {"oplus", 8853}, {"or", 8744}, {"ordf", 170}, {"ordm", 186},
    {"oslash", 248}, {"otilde", 245}, {"otimes", 8855}, {"ouml", 246}, {"para", 182}, {"part", 8706},
    {"permil", 8240}, {"perp", 8869}, {"phi", 966}, {"pi", 960}, {"piv", 982}, {"plusmn", 177}, {"pound", 163},
    {"prime", 8242}, {"prod", 8719}, {"prop", 8733}, {"psi", 968}, {"quot", 34}, {"rArr", 8658}, {"radic", 8730},
    {"rang", 9002}, {"raquo", 187}, {"rarr", 8594}, {"rceil", 8969}, {"rdquo", 8221}, {"real", 8476}, {"reg", 174},
    {"rfloor", 8971}, {"rho", 961}, {"rlm", 8207}, {"rsaquo", 8250}, {"rsquo", 8217}, {"sbquo", 8218},
    {"scaron", 353}, {"sdot", 8901}, {"sect", 167}, {"shy", 173}, {"sigma", 963}, {"sigmaf", 962}, {"sim", 8764},
    {"spades", 9824}, {"sub", 8834}, {"sube", 8838}, {"sum", 8721}, {"sup", 8835}, {"sup1", 185}, {"sup2", 178},
    {"sup3", 179}, {"supe", 8839}, {"szlig", 223}, {"tau", 964}, {"there4", 8756}, {"theta", 952},
    {"thetasym", 977}, {"thinsp", 8201}, {"thorn", 254}, {"tilde", 732}, {"times", 215}, {"trade", 8482},
    {"uArr", 8657}, {"uacute", 250}, {"uarr", 8593}, {"ucirc", 251}, {"ugrave", 249}, {"uml", 168}, {"upsih", 978},
    {"upsilon", 965}, {"uuml", 252}, {"weierp", 8472}, {"xi", 958}, {"yacute", 253}, {"yen", 165}, {"yuml", 255},
    {"zeta", 950}, {"zwj", 8205}, {"zwnj", 8204}
};
// clang-format on

// The longest entity name, "thetasym", and the longest reference between "&"
// and ";" that is read as one ("#x10FFFF" is shorter).
constexpr int kLongestEntityName = 8;
constexpr int kLongestReference = 10;

// Elements whose start or end parts words, as a line break or a new block does.
const char *const kBreakingElements[] = {"address", "article", "aside", "blockquote", "body", "br", "center",
                                         "dd", "div", "dl", "dt", "figcaption", "figure", "footer", "h1", "h2",
                                         "h3", "h4", "h5", "h6", "header", "hr", "html", "li", "nav", "ol", "p",
                                         "pre", "section", "table", "td", "th", "tr", "ul"};

// Elements whose content is not text of the label.
const char *const kHiddenElements[] = {"script", "style", "title"};

// The HTML white-space characters; any other character, the no-break space among them, is text.
bool isSpace(ushort c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool isAsciiLetter(ushort c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isNameChar(ushort c)
{
    // Characters of a tag name, so a name ends at white space, "/", ">" or any other character.
    return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == ':' || c == '_';
}

template <size_t N>
bool isOneOf(const QString &name, const char *const (&names)[N])
{
    // Exact comparison; readTag lowers the name before asking.
    return std::any_of(std::begin(names), std::end(names), [&name](const char *each) { return name == QLatin1String(each); });
}

// 0 means no entity. Names longer than 8 characters or not ASCII are refused before the search;
// latin is zero-filled, so it ends after the name. The search needs kEntities sorted in strcmp
// order (upper case before lower), and it is case-sensitive, so "&AMP;" is not found and stays as
// text.
uint namedEntity(const QStringRef &name)
{
    if (name.size() > kLongestEntityName)
        return 0;
    char latin[kLongestEntityName + 1] = {};
    for (int i = 0; i < name.size(); ++i) {
        const ushort c = name.at(i).unicode();
        if (c > 0x7f)
            return 0;
        latin[i] = char(c);
    }
    const Entity *end = std::end(kEntities);
    const Entity *found = std::lower_bound(std::begin(kEntities), end, latin, [](const Entity &entity, const char *key) {
        return std::strcmp(entity.name, key) < 0;
    });
    return found != end && std::strcmp(found->name, latin) == 0 ? found->code : 0;
}

// The character of "#n" or "#xh"; U+FFFD for one no text may hold, 0 when
// the digits are none.
uint numericReference(const QStringRef &reference)
{
    // "#X" counts as hexadecimal too, since the prefix is compared without case.
    const bool hex = reference.startsWith(QLatin1String("#x"), Qt::CaseInsensitive);
    const QStringRef digits = reference.mid(hex ? 2 : 1);
    if (digits.isEmpty())
        return 0;
    bool ok = false;
    const uint code = digits.toUInt(&ok, hex ? 16 : 10);
    // Digits that do not parse give U+FFFD when there are more than 8 of them, else 0, so "&#x1g;"
    // stays as text.
    if (!ok)
        return digits.size() > 8 ? 0xfffd : 0;
    // Zero, a value beyond U+10FFFF or a surrogate gives U+FFFD, so "&#xD800;" becomes U+FFFD.
    if (code == 0 || code > 0x10ffff || QChar::isSurrogate(code))
        return 0xfffd;
    return code;
}

// Reads the tags and text of a label once, writing the text it shows. The
// text is never longer than the markup: a reference or a tag is at least as
// long as what it gives.
class MarkupReader
{
public:
    // Without tags, only the references of the text are read (an attribute's value).
    MarkupReader(const QString &markup, bool tags)
        : m_in(markup)
        , m_data(reinterpret_cast<const ushort *>(markup.constData()))
        , m_size(markup.size())
        , m_tags(tags)
    {
        // The buffer takes the markup's length; m_length counts the units written, and read cuts
        // the buffer to it at the end.
        m_out.resize(m_size);
        m_write = m_out.data();
    }

    QString read()
    {
        while (m_at < m_size) {
            const ushort c = m_data[m_at];
            // "<" opens a tag only when a letter, "/", "!" or "?" follows, so "a < b" stays text;
            // without tags every "<" is text.
            if (c == '<' && m_tags && opensTag()) {
                readTag();
            } else if (c == '&') {
                readReference();
            } else {
                ++m_at;
                append(c);
            }
        }
        // At most one space can trail, since spaces collapse and appendSpace writes none at the
        // start.
        if (m_length > 0 && m_write[m_length - 1] == QLatin1Char(' '))
            --m_length;
        m_out.resize(m_length);
        // After the collapsing, so "a&nbsp; b" gives two spaces between a and b.
        m_out.replace(QChar::Nbsp, QLatin1Char(' '));
        return m_out;
    }

private:
    bool opensTag() const
    {
        if (m_at + 1 >= m_size)
            return false;
        const ushort next = m_data[m_at + 1];
        return isAsciiLetter(next) || next == '/' || next == '!' || next == '?';
    }

    void appendSpace()
    {
        // No space at the start of the text and never two in a row.
        if (m_length > 0 && m_write[m_length - 1] != QLatin1Char(' '))
            m_write[m_length++] = QLatin1Char(' ');
    }

    // White space collapses into one space between words.
    void append(ushort c)
    {
        if (isSpace(c))
            appendSpace();
        else
            m_write[m_length++] = QChar(c);
    }

    void appendText(const QString &text)
    {
        for (const QChar c : text)
            append(c.unicode());
    }

    // Where the ";" ending a reference at m_at is; -1 when there is none
    // near enough to end one (a text of many "&" is read once).
    int referenceEnd() const
    {
        // The ";" may stand at most 11 places after "&", so a name holds up to 10 characters; qMin
        // keeps the search inside the text.
        const int last = qMin(m_size - 1, m_at + 1 + kLongestReference);
        for (int i = m_at + 1; i <= last; ++i)
            if (m_data[i] == ';')
                return i;
        return -1;
    }

    // "&name;", "&#n;" or "&#xh;"; anything else is the ampersand itself.
    void readReference()
    {
        const int semicolon = referenceEnd();
        const int length = semicolon - m_at - 1;
        // "&;" and an "&" without a near ";" are not references.
        if (semicolon > 0 && length > 0) {
            const QStringRef name = m_in.midRef(m_at + 1, length);
            const uint code = name.startsWith(QLatin1Char('#')) ? numericReference(name) : namedEntity(name);
            if (code != 0) {
                m_at = semicolon + 1;
                // A character beyond U+FFFF is written as its two surrogates: "&#x1F600;" gives 2
                // units for 9.
                if (QChar::requiresSurrogates(code)) {
                    m_write[m_length++] = QChar(QChar::highSurrogate(code));
                    m_write[m_length++] = QChar(QChar::lowSurrogate(code));
                } else {
                    // A decoded character goes through append, so "&#32;" or "&#10;" collapses
                    // like any white space.
                    append(ushort(code));
                }
                return;
            }
        }
        // Only the "&" is written; what followed it is read as ordinary text next.
        ++m_at;
        append('&');
    }

    // Just after the ">" that ends the tag whose inside starts at from,
    // quoted attribute values passed over; the end of the text when the tag
    // is not closed.
    int tagEnd(int from) const
    {
        // A ">" inside quotes does not end the tag; a quote never closed runs to the end of the
        // text.
        ushort quote = 0;
        for (int i = from; i < m_size; ++i) {
            const ushort c = m_data[i];
            if (quote != 0) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                return i + 1;
            }
        }
        return m_size;
    }

    // A start or end tag, a comment, a declaration or a processing
    // instruction: nothing of it is text, but an image's alt text.
    void readTag()
    {
        // A comment ends at the first "-->"; one never closed takes the rest of the text.
        if (m_in.midRef(m_at, 4) == QLatin1String("<!--")) {
            const int close = m_in.indexOf(QLatin1String("-->"), m_at + 4);
            m_at = close < 0 ? m_size : close + 3;
            return;
        }
        // opensTag already made sure m_at + 1 is inside the text.
        const bool closing = m_data[m_at + 1] == '/';
        const int nameStart = m_at + (closing ? 2 : 1);
        int nameEnd = nameStart;
        while (nameEnd < m_size && isNameChar(m_data[nameEnd]))
            ++nameEnd;
        // "<!DOCTYPE" or "<?xml" give an empty name, so nothing matches and the tag is just passed
        // over.
        const QString name = m_in.mid(nameStart, nameEnd - nameStart).toLower();
        const int end = tagEnd(nameEnd);
        const QStringRef attributes = m_in.midRef(nameEnd, end - nameEnd);
        m_at = end;
        // Start and end tags alike give a space: "a<br>b" gives "a b", and "<p>x</p><p>y</p>"
        // gives "x y".
        if (isOneOf(name, kBreakingElements))
            appendSpace();
        if (closing)
            return;
        // The alt value is read raw, then read again with tags off so its references are decoded.
        if (name == QLatin1String("img"))
            appendText(MarkupReader(attributeValue(attributes, QLatin1String("alt")), false).read());
        else if (isOneOf(name, kHiddenElements) && !attributes.endsWith(QLatin1String("/>")))
            skipContentOf(name);
    }

    // The raw value of the attribute of that name in the attributes of a tag.
    static QString attributeValue(const QStringRef &attributes, QLatin1String wanted)
    {
        // Names end at white space, "=", ">" or "/"; values are quoted, or run to white space or
        // ">". A name without "=" has an empty value.
        const auto at = [&attributes](int i) { return attributes.at(i).unicode(); };
        int i = 0;
        const int size = attributes.size();
        while (i < size) {
            while (i < size && (isSpace(at(i)) || at(i) == '/'))
                ++i;
            const int nameStart = i;
            while (i < size && !isSpace(at(i)) && at(i) != '=' && at(i) != '>' && at(i) != '/')
                ++i;
            const QStringRef name = attributes.mid(nameStart, i - nameStart);
            while (i < size && isSpace(at(i)))
                ++i;
            QStringRef value;
            if (i < size && at(i) == '=') {
                ++i;
                while (i < size && isSpace(at(i)))
                    ++i;
                const ushort quote = i < size ? at(i) : 0;
                const bool quoted = quote == '"' || quote == '\'';
                const int valueStart = quoted ? i + 1 : i;
                i = valueStart;
                while (i < size && (quoted ? at(i) != quote : !isSpace(at(i)) && at(i) != '>'))
                    ++i;
                value = attributes.mid(valueStart, i - valueStart);
                if (quoted && i < size)
                    ++i;
            }
            // Matched without case; the first attribute of that name wins.
            if (name.compare(wanted, Qt::CaseInsensitive) == 0)
                return value.toString();
            // When nothing was taken, as for a ">" left among the attributes, one character is
            // passed so the loop always moves on.
            if (name.isEmpty() && i == nameStart)
                ++i;
        }
        return QString();
    }

    // Passes over the content of a hidden element and its end tag.
    void skipContentOf(const QString &name)
    {
        const QString endTag = QLatin1String("</") + name;
        // Searched without case; "</scripts" is not the end tag because a name character follows,
        // and the search goes on after it.
        for (int close = m_in.indexOf(endTag, m_at, Qt::CaseInsensitive); close >= 0;
             close = m_in.indexOf(endTag, close + 2, Qt::CaseInsensitive)) {
            const int after = close + endTag.size();
            if (after >= m_size || !isNameChar(m_data[after])) {
                m_at = tagEnd(after);
                return;
            }
        }
        // With no end tag, the rest of the text is content of the hidden element.
        m_at = m_size;
    }

    // The markup is held by reference, so it must outlive the reader.
    const QString &m_in;
    const ushort *m_data;
    const int m_size;
    const bool m_tags;
    QString m_out;
    // Points into m_out, which is not resized again until read ends.
    QChar *m_write = nullptr;
    int m_length = 0;
    int m_at = 0;
};

} // namespace

QString PlainTextOfMarkup(const QString &markup)
{
    // Tags are read here; only alt values are read without them.
    return MarkupReader(markup, true).read();
}
