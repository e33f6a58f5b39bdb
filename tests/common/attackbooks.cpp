#include "attackbooks.h"

#include <QStringList>

namespace AttackBooks {

namespace {

QByteArray page(const QByteArray &title, const QByteArray &head, const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>" + title
            + "</title>" + head + "</head><body><p>" + title + ".</p>" + body + "</body></html>";
}

const QByteArray kSvg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300\" height=\"200\" viewBox=\"0 0 300 200\">";

QByteArray drawing(Values values)
{
    const QByteArray huge = values == Values::Attack ? "1000000" : "4";
    return kSvg + "<defs><filter id=\"b\" x=\"-50%\" y=\"-50%\" width=\"200%\" height=\"200%\"><feGaussianBlur stdDeviation=\""
            + huge + " " + huge + "\"/></filter><filter id=\"m\"><feMorphology operator=\"dilate\" radius=\"" + huge
            + "\"/></filter><filter id=\"t\"><feTurbulence baseFrequency=\"0.05\" numOctaves=\"" + huge + "\"/></filter></defs>"
              "<rect width=\"300\" height=\"200\" fill=\"#48c\" filter=\"url(#b)\"/>"
              "<rect width=\"300\" height=\"200\" fill=\"#c84\" filter=\"url(#m)\"/>"
              "<rect width=\"300\" height=\"200\" filter=\"url(#t)\"/></svg>";
}

} // namespace

QMap<QString, QByteArray> filterAndShadow(Values values)
{
    const QByteArray r = values == Values::Attack ? "1000000px" : "2px";
    const QByteArray element = ".b { filter: blur(" + r + ") blur(" + r + ") }\n";
    const QByteArray sheet = ".s { box-shadow: 0 0 " + r + " " + r + " red, 5px 5px " + r + " " + r + " blue }\n";
    const QByteArray attribute = "text-shadow: 0 0 " + r + " red, 2px 2px " + r + " blue";
    QMap<QString, QByteArray> files;
    files.insert("a-filters.xhtml",
                 page("Filters and shadows",
                      "<link rel=\"stylesheet\" type=\"text/css\" href=\"shadows.css\"/><style type=\"text/css\">" + element + "</style>",
                      drawing(values) + "<div class=\"b s\" style=\"" + attribute + "\">Blurred and shadowed.</div>"
                              + "<p><img src=\"drawing.svg\" width=\"300\" height=\"200\" alt=\"\"/></p>"));
    files.insert("shadows.css", sheet);
    files.insert("drawing.svg", drawing(values));
    return files;
}

QMap<QString, QByteArray> layout(Values values)
{
    const bool attack = values == Values::Attack;
    const QByteArray sheet = QByteArray(".c { column-count: %1; -webkit-column-count: %1 }\n.f { font-size: %2px }\n")
                                     .replace("%1", attack ? "100000" : "3")
                                     .replace("%2", attack ? "1000000" : "40");
    const QByteArray span = attack ? "100000" : "2";
    QByteArray table = "<table>";
    for (int row = 0; row < 40; ++row)
        table += "<tr><td colspan=\"" + span + "\" rowspan=\"" + span + "\">cell</td><td colspan=\"" + span + "\">x</td></tr>";
    table += "</table>";
    const QByteArray body = "<div class=\"c\">" + QByteArray("<p>Words in many columns, on and on.</p>").repeated(300) + "</div>"
            + QByteArray("<p class=\"f\">Huge</p><p style=\"font-size: " + QByteArray(attack ? "1000000" : "40") + "px\">Huger</p>")
                      .repeated(10)
            + table;
    QMap<QString, QByteArray> files;
    files.insert("a-layout.xhtml", page("Layout", "<style type=\"text/css\">" + sheet + "</style>", body));
    return files;
}

QMap<QString, QByteArray> selectors(Values values, int siblings)
{
    // Each p tried tries every sibling before it, for each rule.
    const QByteArray sheet = values == Values::Attack
            ? ".r p:not(.x ~ p) { color: #333 }\n.r > :not(.x ~ p ~ p) { font-style: italic }\n"
              ".r p:not(p.x ~ p:not(.y)) { margin: 0 }\n"
            : ".r p:not(.x) { color: #333 }\n.r > :not(.x) { font-style: italic }\n.r p:not(p.x) { margin: 0 }\n";
    const QByteArray body = "<div class=\"r\">" + QByteArray("<p>x</p>").repeated(siblings) + "</div>";
    QMap<QString, QByteArray> files;
    files.insert("a-selectors.xhtml", page("Selectors", "<style type=\"text/css\">" + sheet + "</style>", body));
    return files;
}

} // namespace AttackBooks
