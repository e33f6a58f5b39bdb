#include "text/markuptext.h"

#include <QStringRef>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

struct Entity {
    const char *name;
    uint code;
};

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

bool isSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')
            || c == QLatin1Char('\f');
}

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool isNameChar(QChar c)
{
    return isAsciiLetter(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-')
            || c == QLatin1Char(':') || c == QLatin1Char('_');
}

template<size_t N>
bool isOneOf(const QString &name, const char *const (&names)[N])
{
    return std::any_of(std::begin(names), std::end(names), [&name](const char *each) { return name == QLatin1String(each); });
}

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
    const bool hex = reference.startsWith(QLatin1String("#x"), Qt::CaseInsensitive);
    const QStringRef digits = reference.mid(hex ? 2 : 1);
    if (digits.isEmpty())
        return 0;
    bool ok = false;
    const uint code = digits.toUInt(&ok, hex ? 16 : 10);
    if (!ok)
        return digits.size() > 8 ? 0xfffd : 0;
    if (code == 0 || code > 0x10ffff || QChar::isSurrogate(code))
        return 0xfffd;
    return code;
}

// Reads the tags and text of a label once, writing the text it shows.
class MarkupReader
{
public:
    // Without tags, only the references of the text are read (an attribute's value).
    MarkupReader(const QString &markup, bool tags)
        : m_in(markup)
        , m_tags(tags)
    {
        m_out.reserve(markup.size());
    }

    QString read()
    {
        while (m_at < m_in.size()) {
            const QChar c = m_in.at(m_at);
            if (c == QLatin1Char('<') && m_tags && opensTag())
                readTag();
            else if (c == QLatin1Char('&'))
                readReference();
            else
                appendChar(c, 1);
        }
        if (m_out.endsWith(QLatin1Char(' ')))
            m_out.chop(1);
        m_out.replace(QChar::Nbsp, QLatin1Char(' '));
        return m_out;
    }

private:
    bool opensTag() const
    {
        if (m_at + 1 >= m_in.size())
            return false;
        const QChar next = m_in.at(m_at + 1);
        return isAsciiLetter(next) || next == QLatin1Char('/') || next == QLatin1Char('!') || next == QLatin1Char('?');
    }

    void appendSpace()
    {
        if (!m_out.isEmpty() && !m_out.endsWith(QLatin1Char(' ')))
            m_out += QLatin1Char(' ');
    }

    void appendChar(QChar c, int length)
    {
        m_at += length;
        if (isSpace(c))
            appendSpace();
        else
            m_out += c;
    }

    // "&name;", "&#n;" or "&#xh;"; anything else is the ampersand itself.
    void readReference()
    {
        const int semicolon = m_in.indexOf(QLatin1Char(';'), m_at + 1);
        const int length = semicolon - m_at - 1;
        if (semicolon > 0 && length > 0 && length <= kLongestReference) {
            const QStringRef name = m_in.midRef(m_at + 1, length);
            const uint code = name.startsWith(QLatin1Char('#')) ? numericReference(name) : namedEntity(name);
            if (QChar::requiresSurrogates(code)) {
                m_out += QChar(QChar::highSurrogate(code));
                m_out += QChar(QChar::lowSurrogate(code));
                m_at = semicolon + 1;
                return;
            }
            if (code != 0) {
                appendChar(QChar(code), length + 2);
                return;
            }
        }
        appendChar(QLatin1Char('&'), 1);
    }

    // Just after the ">" that ends the tag whose inside starts at from,
    // quoted attribute values passed over; the end of the text when the tag
    // is not closed.
    int tagEnd(int from) const
    {
        QChar quote;
        for (int i = from; i < m_in.size(); ++i) {
            const QChar c = m_in.at(i);
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                quote = c;
            } else if (c == QLatin1Char('>')) {
                return i + 1;
            }
        }
        return m_in.size();
    }

    // A start or end tag, a comment, a declaration or a processing
    // instruction: nothing of it is text, but an image's alt text.
    void readTag()
    {
        if (m_in.midRef(m_at, 4) == QLatin1String("<!--")) {
            const int close = m_in.indexOf(QLatin1String("-->"), m_at + 4);
            m_at = close < 0 ? m_in.size() : close + 3;
            return;
        }
        const bool closing = m_in.at(m_at + 1) == QLatin1Char('/');
        const int nameStart = m_at + (closing ? 2 : 1);
        int nameEnd = nameStart;
        while (nameEnd < m_in.size() && isNameChar(m_in.at(nameEnd)))
            ++nameEnd;
        const QString name = m_in.mid(nameStart, nameEnd - nameStart).toLower();
        const int end = tagEnd(nameEnd);
        const QStringRef attributes = m_in.midRef(nameEnd, end - nameEnd);
        m_at = end;
        if (isOneOf(name, kBreakingElements))
            appendSpace();
        if (closing)
            return;
        if (name == QLatin1String("img"))
            m_out += MarkupReader(attributeValue(attributes, QLatin1String("alt")), false).read();
        else if (isOneOf(name, kHiddenElements) && !attributes.endsWith(QLatin1String("/>")))
            skipContentOf(name);
    }

    // The raw value of the attribute of that name in the attributes of a tag.
    static QString attributeValue(const QStringRef &attributes, QLatin1String wanted)
    {
        int at = 0;
        const int size = attributes.size();
        while (at < size) {
            while (at < size && (isSpace(attributes.at(at)) || attributes.at(at) == QLatin1Char('/')))
                ++at;
            const int nameStart = at;
            while (at < size && !isSpace(attributes.at(at)) && attributes.at(at) != QLatin1Char('=')
                   && attributes.at(at) != QLatin1Char('>') && attributes.at(at) != QLatin1Char('/'))
                ++at;
            const QStringRef name = attributes.mid(nameStart, at - nameStart);
            while (at < size && isSpace(attributes.at(at)))
                ++at;
            QStringRef value;
            if (at < size && attributes.at(at) == QLatin1Char('=')) {
                ++at;
                while (at < size && isSpace(attributes.at(at)))
                    ++at;
                const QChar quote = at < size ? attributes.at(at) : QChar();
                const bool quoted = quote == QLatin1Char('"') || quote == QLatin1Char('\'');
                const int valueStart = quoted ? at + 1 : at;
                at = valueStart;
                while (at < size && (quoted ? attributes.at(at) != quote
                                            : !isSpace(attributes.at(at)) && attributes.at(at) != QLatin1Char('>')))
                    ++at;
                value = attributes.mid(valueStart, at - valueStart);
                if (quoted && at < size)
                    ++at;
            }
            if (name.compare(wanted, Qt::CaseInsensitive) == 0)
                return value.toString();
            if (name.isEmpty() && at == nameStart)
                ++at;
        }
        return QString();
    }

    // Passes over the content of a hidden element and its end tag.
    void skipContentOf(const QString &name)
    {
        for (int close = m_in.indexOf(QLatin1String("</") + name, m_at, Qt::CaseInsensitive); close >= 0;
             close = m_in.indexOf(QLatin1String("</") + name, close + 2, Qt::CaseInsensitive)) {
            const int after = close + 2 + name.size();
            if (after >= m_in.size() || !isNameChar(m_in.at(after))) {
                m_at = tagEnd(after);
                return;
            }
        }
        m_at = m_in.size();
    }

    const QString &m_in;
    const bool m_tags;
    QString m_out;
    int m_at = 0;
};

} // namespace

QString PlainTextOfMarkup(const QString &markup)
{
    return MarkupReader(markup, true).read();
}
