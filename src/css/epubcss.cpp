#include "css/epubcss.h"

#include "css/cssclamps.h"

#include <QTextCodec>

namespace EpubCss {

namespace {

const QLatin1String kPrefix("-epub-");

// The engine knows each of these as "-webkit-" + name.
const char *const kEngineNames[] = {"text-emphasis-position", "text-emphasis-color", "text-emphasis-style",
                                    "text-emphasis", "text-orientation", "text-combine", "transform-origin",
                                    "transform", "hyphens", "line-break", "text-underline-position",
                                    "writing-mode", "text-combine-horizontal"};

// The later name of combining: the engine has it as its older text-combine,
// whose "horizontal" is "all" here; it cannot combine digits alone.
const QLatin1String kCombineHorizontal("text-combine-horizontal");

const QLatin1String kTextOrientation("text-orientation");

// A keyword value in lower case, without its "!important".
QString keywordOf(const QStringRef &value, bool *isImportant)
{
    QString keyword = value.trimmed().toString().toLower();
    const QString important = QStringLiteral("!important");
    *isImportant = keyword.endsWith(important);
    if (*isImportant)
        keyword = keyword.chopped(important.size()).trimmed();
    return keyword;
}

// The engine takes mixed, upright and sideways, and older names of two of
// them; books also write those of the first drafts, which it would drop:
// they get the engine's. rotate-left and sideways-left have no equivalent
// ("" for no declaration). Null for any other value, left as it is.
const char *engineOrientation(const QString &keyword)
{
    static const struct {
        const char *book;
        const char *engine;
    } kOrientations[] = {
            {"vertical-right", "mixed"},
            {"auto", "mixed"},
            {"use-glyph-orientation", "mixed"},
            {"sideways-right", "sideways"},
            {"rotate-right", "sideways"},
            {"rotate-normal", "sideways"},
            {"rotate-left", ""},
            {"sideways-left", ""},
    };
    for (const auto &orientation : kOrientations)
        if (keyword == QLatin1String(orientation.book))
            return orientation.engine;
    return nullptr;
}

// The engine's declaration for the book's one, empty when it has none.
QString engineDeclaration(const QString &name, const QStringRef &value)
{
    bool isImportant = false;
    const char *orientation = name == kTextOrientation ? engineOrientation(keywordOf(value, &isImportant)) : nullptr;
    if (orientation && !*orientation)
        return QString();
    if (orientation)
        return QStringLiteral("-webkit-text-orientation: %1%2; ")
                .arg(QLatin1String(orientation), isImportant ? QStringLiteral(" !important") : QString());
    if (name != kCombineHorizontal)
        return QStringLiteral("-webkit-") + name + QLatin1Char(':') + value + QStringLiteral("; ");
    const QString keyword = keywordOf(value, &isImportant);
    if (keyword != QLatin1String("all") && keyword != QLatin1String("none"))
        return QString();
    return QStringLiteral("-webkit-text-combine: %1%2; ")
            .arg(keyword == QLatin1String("all") ? QStringLiteral("horizontal") : keyword,
                 isImportant ? QStringLiteral(" !important") : QString());
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_') || c.unicode() >= 0x80;
}

bool isCssSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')
            || c == QLatin1Char('\f');
}

// The known name at at (just past the prefix), followed by a colon; empty if none.
QString engineNameAt(const QString &css, int at, int *colon)
{
    for (const char *name : kEngineNames) {
        const QLatin1String candidate(name);
        if (!css.midRef(at, candidate.size()).startsWith(candidate, Qt::CaseInsensitive))
            continue;
        int i = at + candidate.size();
        if (i < css.size() && isNameChar(css.at(i)))
            continue;
        while (i < css.size() && isCssSpace(css.at(i)))
            ++i;
        if (i < css.size() && css.at(i) == QLatin1Char(':')) {
            *colon = i;
            return candidate;
        }
    }
    return QString();
}

// Where the declaration's value ends: at its ';' or '}' outside strings and
// brackets, else at the end of the text.
int valueEnd(const QString &css, int from)
{
    QChar quote;
    int depth = 0;
    for (int i = from; i < css.size(); ++i) {
        const QChar c = css.at(i);
        if (!quote.isNull()) {
            if (c == QLatin1Char('\\'))
                ++i;
            else if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char('(') || c == QLatin1Char('[')) {
            ++depth;
        } else if ((c == QLatin1Char(')') || c == QLatin1Char(']')) && depth > 0) {
            --depth;
        } else if (depth == 0 && (c == QLatin1Char(';') || c == QLatin1Char('}'))) {
            return i;
        }
    }
    return css.size();
}

} // namespace

bool mayNeedEngineNames(const QString &css)
{
    return css.contains(kPrefix, Qt::CaseInsensitive);
}

bool mayNeedEngineNames(const QByteArray &css)
{
    return QLatin1String(css.constData(), css.size()).contains(kPrefix, Qt::CaseInsensitive);
}

QString withEngineNames(const QString &css)
{
    if (!mayNeedEngineNames(css))
        return css;
    QString out;
    int copied = 0;
    bool changed = false;
    for (int at = css.indexOf(kPrefix, 0, Qt::CaseInsensitive); at >= 0;
         at = css.indexOf(kPrefix, at + 1, Qt::CaseInsensitive)) {
        // A property name starts a declaration; anything else (a value, a
        // longer name) is left alone.
        if (at > 0 && isNameChar(css.at(at - 1)))
            continue;
        int colon = -1;
        const QString name = engineNameAt(css, at + kPrefix.size(), &colon);
        if (name.isEmpty())
            continue;
        const int end = valueEnd(css, colon + 1);
        QStringRef value = css.midRef(colon + 1, end - colon - 1);
        while (!value.isEmpty() && isCssSpace(value.at(value.size() - 1)))
            value.chop(1);
        const QString declaration = engineDeclaration(name, value);
        if (!declaration.isEmpty()) {
            out += css.midRef(copied, at - copied);
            out += declaration;
            copied = at;
            changed = true;
        }
        at = end - 1;
    }
    if (!changed)
        return css;
    out += css.midRef(copied);
    return out;
}

namespace {

// The UTF-16 codec a sheet is read in, by its byte order mark or, without
// one, by NUL bytes, which no sheet in an encoding writing ASCII as ASCII
// holds (the page may read it in its own encoding); null for none.
QTextCodec *utf16Of(const QByteArray &css)
{
    if (QTextCodec *bom = QTextCodec::codecForUtfText(css, nullptr))
        return bom->mibEnum() == 1013 || bom->mibEnum() == 1014 || bom->mibEnum() == 1015 ? bom : nullptr;
    int even = 0;
    int odd = 0;
    for (int i = 0; i < css.size(); ++i)
        if (css.at(i) == '\0')
            ++(i % 2 ? odd : even);
    if (even == 0 && odd == 0)
        return nullptr;
    return QTextCodec::codecForMib(odd >= even ? 1014 : 1013);
}

} // namespace

QByteArray withEngineNames(const QByteArray &css)
{
    if (QTextCodec *utf16 = utf16Of(css)) {
        const QString text = utf16->toUnicode(css);
        const QString clamped = withEngineNames(CssClamps::clampedSheet(text));
        if (clamped == text)
            return css;
        QTextCodec::ConverterState state(css.startsWith("\xFF\xFE") || css.startsWith("\xFE\xFF")
                                                 ? QTextCodec::DefaultConversion
                                                 : QTextCodec::IgnoreHeader);
        return utf16->fromUnicode(clamped.constData(), clamped.size(), &state);
    }
    // Latin-1 keeps every byte as it is.
    const QString text = QString::fromLatin1(css.constData(), css.size());
    const QString clamped = CssClamps::clampedSheet(text);
    const QString named = withEngineNames(clamped);
    return named == text ? css : named.toLatin1();
}

} // namespace EpubCss
