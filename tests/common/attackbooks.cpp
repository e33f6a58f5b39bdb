#include "attackbooks.h"

#include <QStringList>

namespace AttackBooks {

namespace {

QByteArray page(const QByteArray &title, const QByteArray &head, const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>" + title
            + "</title>" + head + "</head><body><p>" + title + ".</p>" + body + "</body></html>";
}

const QByteArray kSvg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"900\" height=\"700\" viewBox=\"0 0 900 700\">";

QByteArray filters()
{
    return "<defs><filter id=\"b\" x=\"-50%\" y=\"-50%\" width=\"200%\" height=\"200%\"><feGaussianBlur stdDeviation=\"1000000 1000000\"/>"
           "</filter><filter id=\"m\"><feMorphology operator=\"dilate\" radius=\"1000000\"/></filter>"
           "<filter id=\"t\"><feTurbulence baseFrequency=\"0.05\" numOctaves=\"1000000\"/></filter></defs>"
           + QByteArray("<rect width=\"900\" height=\"700\" fill=\"#48c\" filter=\"url(#b)\"/>"
                        "<rect width=\"900\" height=\"700\" fill=\"#c84\" filter=\"url(#m)\"/>"
                        "<rect width=\"900\" height=\"700\" filter=\"url(#t)\"/>")
                     .repeated(4)
           + "</svg>";
}

QByteArray shadows(int count)
{
    QStringList box;
    QStringList text;
    for (int i = 0; i < count; ++i) {
        box << QStringLiteral("%1px %1px 1000000px 1000000px rgba(0,0,0,0.5)").arg(i);
        text << QStringLiteral("%1px 0 1000000px red").arg(i);
    }
    return QStringLiteral("box-shadow: %1; -webkit-box-shadow: %1; text-shadow: %2").arg(box.join(", "), text.join(", ")).toUtf8();
}

} // namespace

QMap<QString, QByteArray> filterAndShadow()
{
    const QByteArray blurs = "filter: " + QByteArray("blur(1000000px) ").repeated(8) + "; -webkit-filter: "
            + QByteArray("blur(1000000px) drop-shadow(0 0 1000000px red) ").repeated(8) + ";";
    const QByteArray sheet = ".s { " + shadows(16) + " }\n.b { " + blurs + " }\n";
    const QByteArray boxes = ("<div class=\"s b\" style=\"" + blurs + shadows(16) + "\">Shadowed text.</div>").repeated(30);
    QMap<QString, QByteArray> files;
    files.insert("a-filters.xhtml", page("Filters and shadows",
                                         "<link rel=\"stylesheet\" type=\"text/css\" href=\"shadows.css\"/><style type=\"text/css\">"
                                                 + sheet + "</style>",
                                         kSvg + filters() + boxes + "<p><img src=\"drawing.svg\" width=\"900\" height=\"700\" alt=\"\"/></p>"));
    files.insert("shadows.css", sheet);
    files.insert("drawing.svg", kSvg + filters());
    return files;
}

QMap<QString, QByteArray> layout()
{
    const QByteArray sheet = ".c { column-count: 100000; -webkit-column-count: 100000 }\n.f { font-size: 1000000px }\n";
    QByteArray table = "<table>";
    for (int row = 0; row < 40; ++row)
        table += "<tr><td colspan=\"100000\" rowspan=\"100000\">cell</td><td colspan=\"100000\">x</td></tr>";
    table += "</table>";
    const QByteArray body = "<div class=\"c\">" + QByteArray("<p>Words in many columns, on and on.</p>").repeated(300) + "</div>"
            + QByteArray("<p class=\"f\">Huge</p><p style=\"font-size: 1000000px\">Huger</p>").repeated(10) + table;
    QMap<QString, QByteArray> files;
    files.insert("a-layout.xhtml", page("Layout", "<style type=\"text/css\">" + sheet + "</style>", body));
    return files;
}

QMap<QString, QByteArray> selectors(int parts, int siblings)
{
    QStringList rules;
    for (const char *combinator : {" ~ ", " ~ p:not(.x) ~ ", " + p ~ ", " "}) {
        QStringList chain;
        for (int i = 0; i < parts; ++i)
            chain << QStringLiteral("p");
        rules << QStringLiteral(".r ") + chain.join(QLatin1String(combinator)) + QStringLiteral(" { color: #333 }");
    }
    const QByteArray sheet = rules.join(QLatin1Char('\n')).toUtf8();
    const QByteArray body = "<div class=\"r\">" + QByteArray("<p>x</p>").repeated(siblings) + "</div>";
    QMap<QString, QByteArray> files;
    files.insert("a-selectors.xhtml", page("Selectors", "<style type=\"text/css\">" + sheet + "</style>", body));
    return files;
}

} // namespace AttackBooks
