/*
 * Builds the files of small EPUB-style books in memory; each function returns a map from file name
 * to bytes. page wraps a body and extra head markup in a complete XHTML document. Any stylesheet
 * or image a chapter refers to by name is in the same map.
 */
#include "samplebooks.h"

namespace SampleBooks {

namespace {

// attributes go inside the html tag, after the XHTML and epub namespaces; head goes after the
// charset and title. Empty attributes still leave a space before the tag closes.
QByteArray page(const QByteArray &attributes, const QByteArray &head, const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" "
           "xmlns:epub=\"http://www.idpf.org/2007/ops\" "
            + attributes + "><head><meta charset=\"utf-8\"/><title>Sample</title>" + head + "</head><body>" + body + "</body></html>\n";
}

} // namespace

QMap<QString, QByteArray> verticalJapanese()
{
    // Each property comes in its -epub- and -webkit- prefixed forms next to the standard name
    // where one exists, so a renderer that knows only one of them still applies it.
    const QByteArray sheet = "html { -epub-writing-mode: vertical-rl; -webkit-writing-mode: vertical-rl; writing-mode: vertical-rl; }\n"
                             "body { font-size: 1.1em; line-height: 1.8; margin: 1em }\n"
                             "h1 { font-size: 1.6em; -epub-text-emphasis-style: filled sesame; -webkit-text-emphasis-style: filled sesame }\n"
                             ".tcy { -epub-text-combine: horizontal; -webkit-text-combine: horizontal }\n"
                             "rt { font-size: 0.5em }\n";
    QByteArray text;
    // Six copies of one paragraph of UTF-8 text. Each has a ruby annotation and a span of class
    // tcy holding the digits 12, which the sheet combines horizontally within the vertical line.
    for (int i = 0; i < 6; ++i)
        text += "<p>\xe5\x90\xbe\xe8\xbc\xa9\xe3\x81\xaf\xe7\x8c\xab\xe3\x81\xa7\xe3\x81\x82\xe3\x82\x8b\xe3\x80\x82"
                "<ruby>\xe5\x90\x8d\xe5\x89\x8d<rt>\xe3\x81\xaa\xe3\x81\xbe\xe3\x81\x88</rt></ruby>\xe3\x81\xaf\xe3\x81\xbe"
                "\xe3\x81\xa0\xe7\x84\xa1\xe3\x81\x84\xe3\x80\x82<span class=\"tcy\">12</span>\xe6\x9c\x88\xe3\x80\x82</p>";
    // The chapter links vertical.css by the same name the map stores it under; the heading text is
    // UTF-8 too.
    return {{"a-vertical.xhtml", page("xml:lang=\"ja\" lang=\"ja\"", "<link rel=\"stylesheet\" href=\"vertical.css\"/>",
                                      "<h1>\xe7\xac\xac\xe4\xb8\x80\xe7\xab\xa0</h1>" + text)},
            {"vertical.css", sheet}};
}

QMap<QString, QByteArray> arabic()
{
    QByteArray text;
    // Eight paragraphs of right-to-left UTF-8 text, each with a number in parentheses and a
    // left-to-right span of Latin text inside it.
    for (int i = 0; i < 8; ++i)
        text += "<p>\xd9\x83\xd8\xa7\xd9\x86 \xd9\x8a\xd8\xa7 \xd9\x85\xd8\xa7 \xd9\x83\xd8\xa7\xd9\x86 \xd9\x81\xd9\x8a "
                "\xd9\x82\xd8\xaf\xd9\x8a\xd9\x85 \xd8\xa7\xd9\x84\xd8\xb2\xd9\x85\xd8\xa7\xd9\x86 (2) "
                "<span dir=\"ltr\">EPUB 3</span>.</p>";
    // Direction is set both on the html element and in the inline style. There is no separate
    // stylesheet file, so the map holds one entry.
    return {{"a-arabic.xhtml", page("xml:lang=\"ar\" lang=\"ar\" dir=\"rtl\"",
                                    "<style>body { font-size: 120%; text-align: justify; direction: rtl }"
                                    " h2 { font-size: 2em; text-shadow: 1px 1px 1px #aaa }</style>",
                                    "<h2>\xd8\xa7\xd9\x84\xd9\x81\xd8\xb5\xd9\x84 \xd8\xa7\xd9\x84\xd8\xa3\xd9\x88\xd9\x84</h2>" + text)}};
}

QMap<QString, QByteArray> fixedLayout()
{
    // A 600 by 800 drawing, the same size as the page's viewport. One filter blurs the circle; the
    // other lays grey turbulence over the background at 0.15 opacity.
    const QByteArray drawing =
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"600\" height=\"800\" viewBox=\"0 0 600 800\">"
            "<defs><filter id=\"soft\"><feGaussianBlur stdDeviation=\"4\"/></filter>"
            "<filter id=\"paper\"><feTurbulence baseFrequency=\"0.04\" numOctaves=\"4\" seed=\"7\"/>"
            "<feColorMatrix type=\"saturate\" values=\"0\"/></filter></defs>"
            "<rect width=\"600\" height=\"800\" fill=\"#f4eedd\"/><rect width=\"600\" height=\"800\" opacity=\"0.15\" filter=\"url(#paper)\"/>"
            "<circle cx=\"300\" cy=\"300\" r=\"150\" fill=\"#c44\" filter=\"url(#soft)\"/>"
            "<text x=\"300\" y=\"620\" font-size=\"48\" text-anchor=\"middle\" style=\"font-family: serif\">The Page</text></svg>";
    // Empty attributes mean no language or direction. The body is fixed at the viewport's size,
    // and the caption is placed absolutely over the image, which loads page.svg from the map.
    return {{"a-page.xhtml", page("", "<meta name=\"viewport\" content=\"width=600, height=800\"/>"
                                      "<style>body { margin: 0; width: 600px; height: 800px; position: relative }"
                                      " .caption { position: absolute; top: 700px; left: 40px; font-size: 24px;"
                                      " -webkit-filter: drop-shadow(2px 2px 3px #666) }</style>",
                                  "<div><img src=\"page.svg\" width=\"600\" height=\"800\" alt=\"page\"/></div>"
                                  "<p class=\"caption\">Caption over the page</p>")},
            {"page.svg", drawing}};
}

QMap<QString, QByteArray> poem()
{
    QByteArray sections;
    // Three sections with ids s1 to s3, each holding three stanzas of the same three lines: 27
    // lines in all.
    for (int s = 1; s <= 3; ++s) {
        sections += "<section epub:type=\"z3998:poem\" id=\"s" + QByteArray::number(s) + "\"><h2>Part " + QByteArray::number(s) + "</h2>";
        for (int v = 0; v < 3; ++v)
            sections += "<div class=\"stanza\"><p class=\"line\">The wind that walks the winter hill</p>"
                        "<p class=\"line indent\">goes slow, and slower still,</p><p class=\"line\">till all the larches stand and wait</p></div>";
        sections += "</section>";
    }
    // A negative text-indent with equal padding gives each line a hanging indent. The first-letter
    // rule reaches only the first line of each section's first stanza, and the border only the
    // second and third sections.
    return {{"a-poem.xhtml", page("", "<style>h2 { font: small-caps 1.4em/1.2 serif; letter-spacing: 0.1em }"
                                      " .stanza { margin: 1em 0 } .line { margin: 0; text-indent: -2em; padding-left: 2em }"
                                      " .indent { padding-left: 4em } section + section { border-top: 1px solid #999 }"
                                      " section > div.stanza:first-of-type > p.line:first-child::first-letter { font-size: 3em; float: left }</style>",
                                  sections)}};
}

QMap<QString, QByteArray> shadowsAndColumns()
{
    // Shadows, a two-column layout, filters and a 48pt size, most with webkit-prefixed forms
    // alongside; the inset shadow is in the standard property only.
    const QByteArray sheet = ".box { box-shadow: 0 2px 6px rgba(0,0,0,0.4), inset 0 0 0 1px #ccc; -webkit-box-shadow: 0 2px 6px rgba(0,0,0,0.4);"
                             " border-radius: 8px; padding: 1em; margin: 1em }\n"
                             ".cols { -webkit-column-count: 2; column-count: 2; -webkit-column-gap: 2em; column-gap: 2em;"
                             " -webkit-column-rule: 1px solid #999 }\n"
                             "h1 { font-size: 2.5em; text-shadow: 2px 2px 4px #888, 0 0 12px rgba(0,0,80,0.3) }\n"
                             ".photo { -webkit-filter: blur(1px) grayscale(50%); filter: blur(1px) }\n"
                             "table td { padding: 4px } .wide { font-size: 48pt }\n";
    QByteArray paragraphs;
    // Six paragraphs to fill the two columns.
    for (int i = 0; i < 6; ++i)
        paragraphs += "<p>Columns and shadows, as a magazine sets them, a little of each, and a table beside them.</p>";
    // Also holds a table with cells spanning two columns and two rows, and an image of photo.svg
    // under the blur and grayscale filter.
    return {{"a-shadows.xhtml", page("", "<link rel=\"stylesheet\" type=\"text/css\" href=\"shadows.css\"/>",
                                     "<h1>Shadows</h1><div class=\"box\">A boxed note with a soft shadow.</div>"
                                     "<div class=\"cols\">" + paragraphs + "</div>"
                                     "<p class=\"wide\">Big</p><img class=\"photo\" src=\"photo.svg\" width=\"200\" height=\"100\" alt=\"\"/>"
                                     "<table><tr><td colspan=\"2\">Head</td></tr><tr><td rowspan=\"2\">a</td><td>b</td></tr><tr><td>c</td></tr></table>")},
            {"shadows.css", sheet},
            {"photo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\"><rect width=\"200\" height=\"100\" fill=\"#49c\"/>"
                          "<circle cx=\"60\" cy=\"50\" r=\"30\" fill=\"#fc3\"/></svg>"}};
}

} // namespace SampleBooks
