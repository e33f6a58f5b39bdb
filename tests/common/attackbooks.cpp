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

QMap<QString, QByteArray> substitution(Values values)
{
    const bool attack = values == Values::Attack;
    const QByteArray sheet = attack ? ":root { --r: 1000000px; --n: 100000; --ink: #333 }\n"
                                      ".b { filter: blur(var(--r)); color: var(--ink) }\n"
                                      ".s { box-shadow: 0 0 var(--r) var(--r) red }\n"
                                      ".c { column-count: var(--n); -webkit-column-count: var(--n) }\n"
                                    : ":root { --r: 2px; --n: 3; --ink: #333 }\n"
                                      ".b { filter: blur(2px); color: var(--ink) }\n"
                                      ".s { box-shadow: 0 0 2px 2px red }\n"
                                      ".c { column-count: 3; -webkit-column-count: 3 }\n";
    const QByteArray size = attack ? "font-size: var(--r)" : "font-size: 40px";
    const QByteArray body = "<div id=\"b\" class=\"b s\">Blurred through a property.</div>"
                            "<p id=\"f\" style=\"" + size + "\">Sized</p><div id=\"c\" class=\"c\">"
            + QByteArray("<p>Words in many columns, on and on.</p>").repeated(300) + "</div>";
    QMap<QString, QByteArray> files;
    files.insert("a-substitution.xhtml", page("Substitution", "<style type=\"text/css\">" + sheet + "</style>", body));
    return files;
}

QMap<QString, QByteArray> scaling(Values values)
{
    const bool attack = values == Values::Attack;
    const QByteArray zoom = attack ? "1000" : "1.5";
    const QByteArray scale = attack ? "1000" : "1.2";
    const QByteArray sheet = ".z { zoom: " + zoom + "; width: 100px; height: 50px; filter: blur(20px); font-size: 20px }\n"
                             ".t { -webkit-transform: scale(" + scale + "); transform: scale(" + scale + "); width: 100px; height: 50px;"
                             " box-shadow: 0 0 20px 20px blue }\n";
    const QByteArray body = "<div id=\"z\" class=\"z\">Zoomed</div><div id=\"t\" class=\"t\">Scaled.</div>"
                            "<div style=\"-webkit-transform: matrix(" + scale + ", 0, 0, " + scale + ", 0, 0)\">Matrix.</div>";
    QMap<QString, QByteArray> files;
    files.insert("a-scaling.xhtml", page("Scaling", "<style type=\"text/css\">" + sheet + "</style>", body));
    return files;
}

QMap<QString, QByteArray> lengths(Values values)
{
    const bool attack = values == Values::Attack;
    const QByteArray huge = "10000000px";
    const QByteArray sheet = attack ? ".l { letter-spacing: " + huge + "; word-spacing: " + huge + "; text-indent: " + huge
                    + "; line-height: " + huge + " }\n.w { border: " + huge + " solid #888; outline: " + huge + " dotted }\n"
                    ".c { column-width: 1px; -webkit-column-width: 1px }\n"
                                    : ".l { letter-spacing: 2px; word-spacing: 4px; text-indent: 24px; line-height: 30px }\n"
                                      ".w { border: 1px solid #888; outline: 2px dotted }\n"
                                      ".c { column-width: 320px; -webkit-column-width: 320px }\n";
    const QByteArray stroke = attack ? "stroke-width=\"10000000\" stroke-dasharray=\"10000000 5\"" : "stroke-width=\"2\" stroke-dasharray=\"5 5\"";
    const QByteArray drawing = kSvg + "<circle id=\"circle\" cx=\"150\" cy=\"100\" r=\"80\" fill=\"none\" stroke=\"#333\" " + stroke
            + "/></svg>";
    // The drawing's div first: the reader takes the first div of a page with a drawing for its own.
    const QByteArray body = "<div>" + drawing + "</div>"
            + QByteArray("<p id=\"l\" class=\"l\">Spaced words on a long line, and more words after them.</p>").repeated(20)
            + "<p id=\"bordered\" class=\"w\">Bordered.</p><div id=\"c\" class=\"c\">"
            + QByteArray("<p>Words in many columns, on and on.</p>").repeated(300) + "</div>";
    QMap<QString, QByteArray> files;
    files.insert("a-lengths.xhtml", page("Lengths", "<style type=\"text/css\">" + sheet + "</style>", body));
    return files;
}

QMap<QString, QByteArray> generatedContent(Values values, int elements)
{
    const QByteArray text = values == Values::Attack ? QByteArray(65536, 'x') : QByteArray("\\2022\\00A0");
    const QByteArray sheet = ".g p::before { content: \"" + text + "\"; color: #666 }\n";
    const QByteArray body = "<div id=\"g\" class=\"g\">" + QByteArray("<p>x</p>").repeated(elements) + "</div>";
    QMap<QString, QByteArray> files;
    files.insert("a-content.xhtml", page("Generated", "<style type=\"text/css\">" + sheet + "</style>", body));
    return files;
}

QMap<QString, QByteArray> animations(Values values, int boxes)
{
    const QByteArray count = values == Values::Attack ? "infinite" : "2";
    const QByteArray sheet = "@keyframes pulse { from { filter: blur(0); box-shadow: 0 0 0 red }"
                             " to { filter: blur(100px); box-shadow: 0 0 100px 100px red } }\n"
                             ".a { width: 100vw; height: 100vh; background: #48c; -webkit-animation: pulse 1s "
            + count + " alternate; animation: pulse 1s " + count + " alternate }\n";
    QByteArray body;
    for (int box = 0; box < boxes; ++box)
        body += "<div class=\"a\" id=\"a" + QByteArray::number(box) + "\">Pulsing.</div>";
    QMap<QString, QByteArray> files;
    files.insert("a-animations.xhtml", page("Animations", "<style type=\"text/css\">" + sheet + "</style>", body));
    return files;
}

} // namespace AttackBooks
