/*
 * Tests the clamps put on book CSS and on element attributes, as tables of rows that each give an
 * input and the text expected after clamping. The declaration and sheet rows clamp the result a
 * second time and expect it unchanged, so one pass always settles. The attribute rows compare
 * every value and whether clampAttributes reported a change. The servedSheets rows check
 * EpubCss::withEngineNames on raw bytes in UTF-8 and UTF-16.
 */
#include "css/cssclamps.h"
#include "css/epubcss.h"

#include <QTextCodec>
#include <QtTest>

namespace {

// A compound chain of parts type selectors joined by combinator.
QString chain(int parts, const QString &combinator)
{
    // chain(3, " ~ ") gives "p ~ p ~ p": that is parts type selectors with parts - 1 combinators,
    // so every one of them counts toward the selector's length.
    QStringList compounds;
    for (int i = 0; i < parts; ++i)
        compounds << QStringLiteral("p");
    return compounds.join(combinator);
}

} // namespace

// Each slot reads with QFETCH the rows its _data twin adds, so the two change together.
class TestCssClamps : public QObject
{
    Q_OBJECT

private slots:
    void declarations_data();
    void declarations();
    void sheets_data();
    void sheets();
    void attributes_data();
    void attributes();
    void servedSheets_data();
    void servedSheets();
};

void TestCssClamps::declarations_data()
{
    QTest::addColumn<QString>("css");
    QTest::addColumn<QString>("expected");

    // Values books use, and values that only look large.
    const QStringList kept{
            "font-size: 1.2em; text-shadow: 1px 1px 2px #333",
            "font: italic bold 14pt/1.4 Georgia, serif",
            "font: 700 3em/1000px serif", // a weight, and a large line height, are no size
            "box-shadow: inset 0 0 12px rgba(0, 0, 0, 0.5), 300px 300px 0 2px red", // offsets cost nothing
            "box-shadow: 0 0 0 2px #fff, 0 0 0 4px #000, 0 3px 8px -2px rgba(0, 0, 0, 0.4)", // borders of spread
            "column-count: 2; -webkit-column-count: 3; columns: 20em 2",
            "-webkit-filter: blur(2px) drop-shadow(4px 4px 10px blue)",
            "text-shadow: 0 0 5px #fff, 0 0 10px #fff, 0 0 20px #ff0, 0 0 40px #ff0, 0 0 80px #ff0", // a glow
            "filter: url(#soft) brightness(150%)",
            "font-size: 62.5em; font-size: 6250%; font-size: 750pt; font-size: 100vw",
            "font-size: calc(1em + 2vw)",
            "width: 100000px; margin-left: -99999em; z-index: 100000",
            "content: 'font-size: 1e6px'; quotes: \"filter: blur(1e6px)\" ''",
            "font-family: 'blur(1e6px)'",
            "background: url(font-size:1e6px.png)",
            // Lengths, scales, generated text and animations books write.
            "letter-spacing: 0.1em; word-spacing: -2px; text-indent: -2em; text-indent: 1.5em; line-height: 1.4; line-height: 150%",
            "border: 1px solid #ccc; border-top-width: thick; outline: 2px dotted; -webkit-text-stroke: 1px black; "
            "border-radius: 5000px; border-image: url(b.png) 30 round",
            "column-width: 20em; column-gap: 2em; border-spacing: 4px 2px; -webkit-columns: 12em 2",
            "zoom: 1.5; zoom: 200%; transform: scale(2) rotate(5deg) translate(1000px); -webkit-transform: matrix(1, 0, 0, 1, 500, 500)",
            "content: '\\2014\\00A0' counter(note) '. '; quotes: '\\201C' '\\201D'",
            "animation: glow 2s ease-in-out 1s 3 alternate; -webkit-animation-duration: 800ms; transition: box-shadow 0.3s",
            "color: var(--ink); --ink: #333; --gap: 1e7px; margin: var(--gap)", // unclamped properties may take them
    };
    // A kept value is its own expected output, so clamping must leave it unchanged byte for byte.
    for (const QString &css : kept)
        QTest::newRow(qPrintable("kept: " + css)) << css << css;
    // The spread bound is 100px for a whole list: here a lone 200px comes down to 100px. In the
    // next row, a first spread of 70px leaves 30px for the 1e6px one, and the inset -2em ends at
    // 0em. In the -webkit- list, calc(60px + 1em) counts as 76px, leaving 24px for the 50px
    // spread.
    QTest::newRow("spread of a shadow over the bound")
            << "box-shadow: 3px 3px 0 200px red" << "box-shadow: 3px 3px 0 100px red";
    // A spread widens what a blur of the box's shadow, or of its filter, covers.
    QTest::newRow("spreads of a shadow list share the bound")
            << "box-shadow: 0 0 9px 70px red, 0 0 9px 1e6px blue, inset 0 0 0 -2em; -webkit-box-shadow: 0 0 0 calc(60px + 1em), 0 0 0 50px"
            << "box-shadow: 0 0 9px 70px red, 0 0 9px 30px blue, inset 0 0 0 0em; -webkit-box-shadow: 0 0 0 calc(60px + 1em), 0 0 0 24px";

    // The font-size bound is 1000px, and each unit comes down to that same length written in
    // itself.
    QTest::newRow("font-size in px") << "font-size: 1000000px" << "font-size: 1000px";
    QTest::newRow("font-size with an exponent, !important")
            << "font-size:1e6px!important;color:red" << "font-size:1000px!important;color:red";
    // 1000px is 750pt, 1000 / 96 = 10.4166in and 26.4583cm, each written with at most four
    // decimals.
    QTest::newRow("font-size in pt, in, cm") << "font-size: 2000pt; font-size: 11in; font-size: 30cm"
                                             << "font-size: 750pt; font-size: 10.4166in; font-size: 26.4583cm";
    // With 16px to the em, 1000px is 62.5em, 62.5rem and 6250%. A size in vw is capped at 100vw.
    QTest::newRow("font-size in em, rem, %, vw") << "font-size: 63em; font-size: 1e4rem; font-size: 7000%; font-size: 101vw"
                                                 << "font-size: 62.5em; font-size: 62.5rem; font-size: 6250%; font-size: 100vw";
    // A bare number is read as px, as quirks mode does, and stays without a unit.
    QTest::newRow("font-size without a unit (quirks)") << "font-size: 5000" << "font-size: 1000";
    // An unknown unit, or a value too large to hold, falls back to a plain 1000px.
    QTest::newRow("font-size of an unknown unit") << "font-size: 1e9zz" << "font-size: 1000px";
    QTest::newRow("font-size infinite") << "font-size: 1e999px" << "font-size: 1000px";
    QTest::newRow("font shorthand") << "font: bold 1000000px/2 serif" << "font: bold 1000px/2 serif";
    QTest::newRow("font shorthand, size as a bare number") << "font: 99999 serif" << "font: 1000 serif";
    // Property names and units written with CSS escapes, in any case, are matched as the engine
    // reads them. The clamped value is written out plainly.
    QTest::newRow("escaped names and units") << "font-\\73ize: 1e6p\\78; F\\49LTER: BLUR(1E6PX)"
                                             << "font-\\73ize: 1000px; F\\49LTER: BLUR(100px)";
    // Comments anywhere inside a declaration are passed over while reading and kept in the output.
    QTest::newRow("comments inside") << "font-size:/* x */1e6px/**/;/**/filter:/**/blur(/**/1e6px/**/)"
                                     << "font-size:/* x */1000px/**/;/**/filter:/**/blur(/**/100px/**/)";
    // 100 * 20px is 2000px and 1px / 0.0001 is 10000px; both come down to 1000px. The calc is
    // replaced by a plain length.
    QTest::newRow("calc over the bound") << "font-size: calc(100 * 20px); font-size: -webkit-calc(1px / 0.0001)"
                                         << "font-size: 1000px; font-size: 1000px";
    // A calc over em that exceeds the bound ends as 1000px, not as a figure in em.
    QTest::newRow("calc of relative units") << "font-size: calc(10em * 10)" << "font-size: 1000px";
    QTest::newRow("min and max") << "font-size: max(1em, 1e6px)" << "font-size: 1000px";
    // Forty nested brackets still come down to the bound; the value is not let through because of
    // its depth.
    QTest::newRow("calc nested deeper than any book")
            << "font-size: calc(" + QString("(").repeated(40) + "1px" + QString(")").repeated(40) + ")" << "font-size: 1000px";
    // Blur radii in one filter share a 100px bound. Here blur(500px) uses all of it, so the
    // drop-shadow's 300px goes to 0px, while -webkit-filter has a bound of its own. In the next
    // row, blur(60px) leaves 40px = 2.5em for the drop-shadow, and the final blur gets 0px.
    QTest::newRow("blur and drop-shadow, prefixed")
            << "filter: blur(500px) drop-shadow(1px 2px 300px red); -webkit-filter: blur(2em)"
            << "filter: blur(100px) drop-shadow(1px 2px 0px red); -webkit-filter: blur(2em)";
    // Each blur widens what the next one blurs: their radii share one bound.
    QTest::newRow("stacked blurs share the bound")
            << "filter: blur(1e6px) blur(1e6px); -webkit-filter: blur(60px) drop-shadow(0 0 3em red) blur(1px)"
            << "filter: blur(100px) blur(0px); -webkit-filter: blur(60px) drop-shadow(0 0 2.5em red) blur(0px)";
    // Shadow layers share 200px of blur, each layer at most 100px: 150 becomes 100, 1e6 becomes
    // 100, and the 1px layer gets 0px. In the box-shadow, the spread of 300px drops to its own
    // 100px, and blurs of 90 + 90 leave 20px of the last 30px.
    QTest::newRow("shadow layers share twice the bound")
            << "text-shadow: 0 0 150px red, 0 0 1e6px blue, 0 0 1px; box-shadow: 0 0 90px 300px, 0 0 90px, 0 0 30px"
            << "text-shadow: 0 0 100px red, 0 0 100px blue, 0 0 0px; box-shadow: 0 0 90px 100px, 0 0 90px, 0 0 20px";
    // 10em is 160px of blur; the 100px bound is 6.25em.
    QTest::newRow("blur in em") << "filter: blur(10em)" << "filter: blur(6.25em)";
    // A negative spread is capped at -100px in the same way; the second blur of 9999px takes the
    // second 100px of the shared 200px.
    QTest::newRow("box-shadow list, -webkit-") << "-webkit-box-shadow: 0 0 1e6px red, inset 1px 1px 9999px -5000px blue"
                                               << "-webkit-box-shadow: 0 0 100px red, inset 1px 1px 100px -100px blue";
    // The -epub- prefixed property is clamped like the plain one. A color before the lengths does
    // not stop the blur from being found.
    QTest::newRow("text-shadow, -epub-") << "-epub-text-shadow: 0 0 1000px; text-shadow: red 1px 1px 101px"
                                         << "-epub-text-shadow: 0 0 100px; text-shadow: red 1px 1px 100px";
    // Column counts are capped at 32, including one written with an exponent.
    QTest::newRow("column counts") << "column-count: 100000; -webkit-column-count: 33; -epub-column-count: 1e9"
                                   << "column-count: 32; -webkit-column-count: 32; -epub-column-count: 32";
    // In "40000 1px" the count comes down to 32, and the 1px width is raised to the 1em floor that
    // column widths get.
    QTest::newRow("columns shorthand") << "columns: 10em 100000; -webkit-columns: 40000 1px"
                                       << "columns: 10em 32; -webkit-columns: 32 1em";
    QTest::newRow("column count from calc") << "column-count: calc(1000 * 1000)" << "column-count: 32";
    // Custom properties would carry any value past the clamps.
    QTest::newRow("var() in clamped properties")
            << "--b: blur(1e6px); filter: var(--b); color: red; font-size: VAR(--f, 1e6px) !important; column-count:var(--c)"
            << "--b: blur(1e6px); ; color: red; ; ";
    // A declaration of a clamped property or shorthand that holds var() at any depth is dropped,
    // leaving only its semicolon. Unclamped declarations such as x: 1 stay, and so do custom
    // property definitions, as the --b row before this one shows.
    QTest::newRow("var() in shorthands and nested")
            << "font: var(--f) serif; box-shadow: 0 0 calc(var(--r) * 1px) red; border: var(--w) solid; x: 1"
            << "; ; ; x: 1";
    // Transform, zoom and content count as clamped here, so a var() in them is dropped too.
    QTest::newRow("var() in a transform, zoom, content") << "transform: scale(var(--s)); zoom: var(--z); content: var(--t)"
                                                         << "; ; ";
    // Factors multiply every clamped value inside.
    QTest::newRow("zoom") << "zoom: 1000; zoom: 100000%; -webkit-zoom: 1e9; zoom: calc(50 * 50)"
                          << "zoom: 10; zoom: 1000%; -webkit-zoom: 10; zoom: 10";
    // Zoom and scale factors are capped at 10: 1000 becomes 10, 100000% becomes 1000%, and
    // scaleX(-50) becomes -10 with its sign kept. rotate is left as it is, and so is a scale's
    // other argument when it is small.
    QTest::newRow("transform scales") << "transform: scale(1000) scaleX(-50) scale3d(1, 1e6, 11) rotate(3deg) scale(2, 1000)"
                                      << "transform: scale(10) scaleX(-10) scale3d(1, 10, 10) rotate(3deg) scale(2, 10)";
    // In a matrix only the scaling entries are capped at 10. The translation entries (99999, 9999)
    // are left as they are.
    QTest::newRow("transform matrices")
            << "-webkit-transform: matrix(1000, 0, 0, 1000, 99999, 99999); transform: matrix3d(50,0,0,0, 0,50,0,0, 0,0,50,0, 9999,9999,0,1)"
            << "-webkit-transform: matrix(10, 0, 0, 10, 99999, 99999); transform: matrix3d(10,0,0,0, 0,10,0,0, 0,0,10,0, 9999,9999,0,1)";
    // The scale property and a calc inside scale() come down to 10 as well.
    QTest::newRow("scale property, calc in a scale") << "scale: 1000 2; transform: scale(calc(100 * 100))"
                                                     << "scale: 10 2; transform: scale(10)";
    // Lengths no book writes.
    QTest::newRow("spacing") << "letter-spacing: 1e7px; word-spacing: -1e7px; letter-spacing: 100em"
                             << "letter-spacing: 100px; word-spacing: -100px; letter-spacing: 6.25em";
    // Spacing is capped at 100px, and a text indent at 1000px. A line height is capped at 1000px,
    // 62.5 without a unit and 6250% as a percentage, the same bounds font-size has.
    QTest::newRow("indent and line height") << "text-indent: -1e7px; line-height: 1e7px; line-height: 1e6; line-height: 1e7%"
                                            << "text-indent: -1000px; line-height: 1000px; line-height: 62.5; line-height: 6250%";
    // The line height after the slash in font is clamped by those same line-height bounds.
    QTest::newRow("line height in the font shorthand") << "font: 12px/1e7px serif; font: bold 1em/1e5 serif"
                                                       << "font: 12px/1000px serif; font: bold 1em/62.5 serif";
    // Every border, outline, column rule and text stroke width comes to at most 100px, including a
    // negative outline offset and the second value of border-width.
    QTest::newRow("border, outline, rule and stroke widths")
            << "border: 1e7px solid red; border-left-width: 1e7px; outline: 1e7px dashed; outline-offset: -1e7px; "
               "column-rule: 1e7px solid; -webkit-text-stroke-width: 1e7px; border-width: 1px 1e7px"
            << "border: 100px solid red; border-left-width: 100px; outline: 100px dashed; outline-offset: -100px; "
               "column-rule: 100px solid; -webkit-text-stroke-width: 100px; border-width: 1px 100px";
    // A stroke width is capped at 1000, while dash lengths and offsets get 10000, with or without
    // px.
    QTest::newRow("strokes of drawings") << "stroke-width: 1e7; stroke-dasharray: 1e7px 5 1e8; stroke-dashoffset: -1e7"
                                         << "stroke-width: 1000; stroke-dasharray: 10000px 5 10000; stroke-dashoffset: -10000";
    // Gaps and border spacing share the 1000px bound, each value on its own.
    QTest::newRow("gaps") << "column-gap: 1e7px; gap: 1e7px 1e7px; border-spacing: 1e7px; -webkit-border-horizontal-spacing: 1e7px"
                          << "column-gap: 1000px; gap: 1000px 1000px; border-spacing: 1000px; -webkit-border-horizontal-spacing: 1000px";
    // Column widths are raised to at least 1em. calc(1px) becomes 16px because a calc result is
    // written in px.
    QTest::newRow("column width at least 1em") << "column-width: 1px; -webkit-column-width: 0.01em; columns: 2px 3; column-width: calc(1px)"
                                               << "column-width: 1em; -webkit-column-width: 1em; columns: 1em 3; column-width: 16px";
    // Generated text is laid out for every element a rule matches.
    QTest::newRow("generated content too long")
            << "content: '" + QString(300, 'x') + "'; color: red; quotes: '" + QString(200, 'x') + "' '" + QString(100, 'x') + "'"
            << "; color: red; ";
    // Strings in content and quotes are bounded together. Three hundred characters drop the whole
    // declaration, leaving its semicolon, while 250 + 6 characters around a counter are kept.
    QTest::newRow("generated content at the bound")
            << "content: '" + QString(250, 'x') + "' counter(c) '" + QString(6, 'x') + "'"
            << "content: '" + QString(250, 'x') + "' counter(c) '" + QString(6, 'x') + "'";
    // Animations run a few times, for a bounded time.
    QTest::newRow("infinite animations") << "animation: glow 1s infinite; -webkit-animation-iteration-count: INFINITE, 1e9, 2"
                                         << "animation: glow 1s 3; -webkit-animation-iteration-count: 3, 3, 2";
    // Iteration counts are capped at 3, with infinite in any case counting as over the bound.
    // Durations are capped at 20s, while delays such as 1e6s are left.
    QTest::newRow("long animations and transitions")
            << "animation: glow 1e6s 1e6s linear, spin 1e9ms; animation-duration: 1000s; transition: filter 1e6s 1e6s, color 1s"
            << "animation: glow 20s 1e6s linear, spin 20s; animation-duration: 20s; transition: filter 20s 1e6s, color 1s";
    // A value ends where the engine may end it: nothing hides behind an open bracket.
    QTest::newRow("declaration after an unclosed bracket")
            << "color: rgb(1, 2; font-size: 1e6px" << "color: rgb(1, 2; font-size: 1000px";
    // Junk, an unclosed bracket or an unterminated string before a declaration does not hide it:
    // the later font-size is still clamped, where the engine would read it.
    QTest::newRow("declaration after junk") << "]] junk font-size: 1e6px" << "]] junk font-size: 1000px";
    QTest::newRow("unterminated string") << "content: 'x\nfont-size: 1e6px" << "content: 'x\nfont-size: 1000px";
}

// A style attribute's declarations: values past the bounds come down to
// them, in their own unit, and nothing else changes.
void TestCssClamps::declarations()
{
    // Clamping twice checks that a second pass changes nothing further.
    QFETCH(QString, css);
    QFETCH(QString, expected);
    const QString clamped = CssClamps::clampedDeclarations(css);
    QCOMPARE(clamped, expected);
    QCOMPARE(CssClamps::clampedDeclarations(clamped), clamped);
}

void TestCssClamps::sheets_data()
{
    QTest::addColumn<QString>("css");
    QTest::addColumn<QString>("expected");
    // A sheet with a long selector, at-rules, keyframes and @page rules, and nothing over a bound,
    // must come back unchanged.
    const QString bookSheet = "@charset \"utf-8\";\n@import url(base.css);\n"
                              "body > div.chapter > section p.first + p span.x:not(.y) ~ em[lang|=\"ja\"]::first-letter"
                              " { font-size: 4em; text-shadow: 0 0 3px #999 }\n"
                              "@media screen and (min-width: 40em) { .poem { columns: 2; } }\n"
                              "@font-face { font-family: X; src: url(x.ttf) }\n"
                              "li:nth-child(2n + 1) > a, li:nth-last-of-type(-n+3) { color: red }\n"
                              "@keyframes grow { from { font-size: 1em } to { font-size: 3em } }\n"
                              "@page :first { margin: 2em }";
    QTest::newRow("a book's sheet") << bookSheet << bookSheet;
    // Sixteen parts is the most a selector may have, so this rule stays.
    const QString sixteen = chain(16, " ~ ") + " { color: red }";
    QTest::newRow("sixteen parts kept") << sixteen << sixteen;
    // The dropped rule leaves nothing behind, and the rules before and after it are untouched.
    QTest::newRow("seventeen parts dropped") << "a{x:y}\n" + chain(17, " ~ ") + " { color: red }\nb{x:y}" << "a{x:y}\n\nb{x:y}";
    // Nine descendant parts plus eight child parts make 17, so the rule goes and the whole sheet
    // comes out empty.
    QTest::newRow("descendants and children count alike")
            << chain(9, " ") + " > " + chain(8, ">") + "{x:y}" << QString();
    // One p plus eight :not(p + p) of two parts each makes 17 parts.
    QTest::newRow("parts inside :not() and an nth-child of count")
            << "p" + QString(":not(p + p)").repeated(8) + "{x:y}" << QString();
    // Arguments of simple selectors cost nothing; one with a combinator tries
    // every sibling or ancestor anew for each element tried.
    const QString simpleArguments = "p:not(.a.b, [title~=\"x y\"], :first-child) , li:nth-child( 2n + 1 of .a ), "
                                    ":-webkit-any(h1, h2) > em, :lang( en ) span, a:not( .x ) ~ b { x: y }";
    // Arguments with no combinator add no parts, so this list stays as written.
    QTest::newRow("simple selectors as arguments kept") << simpleArguments << simpleArguments;
    // A combinator inside :not() drops its rule, and only that rule.
    QTest::newRow(":not() with a sibling combinator") << "a{x:y}p:not(.x ~ p){x:y}b{x:y}"
                                                      << "a{x:y}b{x:y}";
    // A descendant or child combinator inside :matches(), a comment that stands for a descendant
    // space, an nth-child's of list, and a nested -webkit-any each drop their rule the same way.
    QTest::newRow(":matches() with a descendant") << "p, :matches(.x p) ~ p { x: y }" << QString();
    QTest::newRow("descendant after a comment") << "p:not(.x/**/p) { x: y }" << QString();
    QTest::newRow("child in an nth-child of") << "li:nth-last-child(n + 1 of ul > li) { x: y }" << QString();
    QTest::newRow("nested, -webkit-any") << "p:not(:-webkit-any(.a+.b)) { x: y }" << QString();
    // If any selector in a list is too long, the whole rule goes, including the short h1.
    QTest::newRow("the whole rule goes, a short selector of its list too")
            << "h1, " + chain(20, "+") + " { font-size: 2em }" << QString();
    // Inside @media, only the long rule goes. The block stays, and its other rules are still
    // clamped.
    QTest::newRow("rule inside @media dropped")
            << "@media all { " + chain(17, " ") + " { x: y } p { font-size: 1e6px } }" << "@media all {  p { font-size: 1000px } }";
    // Values are clamped in plain rules, inside keyframes and inside @page alike.
    QTest::newRow("values in rules, keyframes and @page")
            << "p{font-size:1e6px}@keyframes k{to{font-size:1e6px}}@page{font-size:1e6px}"
            << "p{font-size:1000px}@keyframes k{to{font-size:1000px}}@page{font-size:1000px}";
    // A block with no selector of its own, inside a rule, is still clamped.
    QTest::newRow("a value in a stray block") << "p { color: red; { font-size: 1e6px } }" << "p { color: red; { font-size: 1000px } }";
    // The engine reads data: URLs itself: a drawing in one would escape every clamp.
    QTest::newRow("data: drawings in sheets")
            << "@import \"data:image/svg+xml,x\";\np{background:url(data:image/svg+xml;base64,PHN2Zy8+)}"
               "q{background:url( \"DATA:Image/SVG+XML;utf8,<svg/>\" )}r{cursor:url(\\64 ata:image/svg%2Bxml,x),auto}"
               "s{background:url(data:image/png;base64,AAAA) url(a.svg)}"
            << "@import \"data:,\";\np{background:url(data:,)}q{background:url( \"data:,\" )}r{cursor:url(data:,),auto}"
               "s{background:url(data:image/png;base64,AAAA) url(a.svg)}";
    // Each rule has its own 100px of spread: in p, 90 + 90 leaves 10px for the second layer, while
    // q keeps its 90px.
    QTest::newRow("spreads of each rule have their bound")
            << "p{box-shadow:0 0 0 90px,0 0 0 90px}q{box-shadow:0 0 0 90px}" << "p{box-shadow:0 0 0 90px,0 0 0 10px}q{box-shadow:0 0 0 90px}";
    // Inside rules and keyframes, a clamped property with var() is dropped the same way. The --r
    // definition itself stays.
    QTest::newRow("var() dropped in rules, custom properties kept")
            << ":root { --r: 1e6px } .b { filter: blur(var(--r)); color: var(--ink) } @keyframes k { to { box-shadow: var(--s) } }"
            << ":root { --r: 1e6px } .b { ; color: var(--ink) } @keyframes k { to { } }";
    // A ::before string of 65536 characters drops the declaration; the short escaped string in
    // ::after stays.
    QTest::newRow("a long ::before text dropped")
            << "p::before { content: \"" + QString(65536, 'x') + "\"; color: red } p::after { content: '\\2020' }"
            << "p::before { ; color: red } p::after { content: '\\2020' }";
    // Text before a block is a selector, not a declaration, so filter:hover is not read as a
    // filter.
    QTest::newRow("selectors are no declarations") << "filter:hover, font-size:first-child { x: y }"
                                                   << "filter:hover, font-size:first-child { x: y }";
}

// Sheets and style elements: values are clamped in every block, and a rule
// whose selector has more than sixteen parts goes whole.
void TestCssClamps::sheets()
{
    QFETCH(QString, css);
    QFETCH(QString, expected);
    // The same two comparisons as in declarations, applied to a whole sheet.
    const QString clamped = CssClamps::clampedSheet(css);
    QCOMPARE(clamped, expected);
    QCOMPARE(CssClamps::clampedSheet(clamped), clamped);
}

using Attributes = QVector<CssClamps::Attribute>;

void TestCssClamps::attributes_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<QStringList>("attributes"); // name, value, name, value...
    QTest::addColumn<QStringList>("expected"); // the values

    // colspan is capped at 1000 and rowspan at 65534.
    QTest::newRow("cell spans") << "td" << QStringList{"colspan", "100000", "rowspan", "70000"} << QStringList{"1000", "65534"};
    // Element and attribute names are matched in any case.
    QTest::newRow("cell spans at the limits") << "TH" << QStringList{"COLSPAN", "1000", "rowspan", "65534"} << QStringList{"1000", "65534"};
    // The colspan is read as HTML reads an integer, skipping the space, the plus, leading zeros
    // and the trailing text, so it gives 200000 and is capped at 1000. The negative rowspan is
    // left as it is.
    QTest::newRow("cell spans as HTML reads them") << "td" << QStringList{"colspan", " +0200000abc", "rowspan", "-70000"}
                                                   << QStringList{"1000", "-70000"};
    // The span of a colgroup is capped at 1000 like colspan.
    QTest::newRow("column spans") << "colgroup" << QStringList{"span", "5000"} << QStringList{"1000"};
    // Span attributes of other elements are not clamped.
    QTest::newRow("spans of other elements") << "div" << QStringList{"colspan", "100000", "span", "9999"} << QStringList{"100000", "9999"};
    // Each standard deviation is capped at 100 on its own; the 3 stays.
    QTest::newRow("blur deviations") << "feGaussianBlur" << QStringList{"stdDeviation", "3 1e6", "in", "SourceGraphic"}
                                     << QStringList{"3 100", "SourceGraphic"};
    // A comma between the two numbers is kept as it was written.
    QTest::newRow("blur deviation with a comma") << "feGaussianBlur" << QStringList{"stddeviation", "100000,5"} << QStringList{"100,5"};
    // The morphology radius is capped at 25 per number.
    QTest::newRow("morphology radius") << "feMorphology" << QStringList{"radius", "500 2", "operator", "dilate"}
                                       << QStringList{"25 2", "dilate"};
    QTest::newRow("morphology radius a drawing uses") << "feMorphology" << QStringList{"radius", "25 1.5"} << QStringList{"25 1.5"};
    // numOctaves is capped at 8, while baseFrequency is left as it is.
    QTest::newRow("turbulence octaves") << "feTurbulence" << QStringList{"numOctaves", "1000000", "baseFrequency", "5000"}
                                        << QStringList{"8", "5000"};
    QTest::newRow("modest drawing kept") << "feTurbulence" << QStringList{"numOctaves", "4", "seed", "100000"} << QStringList{"4", "100000"};
    // A drawing's font-size attribute, a bare number, gets the 1000 bound. Its filter attribute
    // gets the CSS blur clamp.
    QTest::newRow("font-size and filter of a drawing") << "text" << QStringList{"font-size", "1000000", "filter", "blur(900px)"}
                                                       << QStringList{"1000", "blur(100px)"};
    // A style attribute is clamped like a declaration list.
    QTest::newRow("style attribute") << "p" << QStringList{"style", "font-size:1e6px;column-count:99"}
                                     << QStringList{"font-size:1000px;column-count:32"};
    // An animation of stdDeviation has each value in from, to, by and values clamped to 100.
    // accumulate becomes none and additive becomes replace, so repeated runs cannot add up past
    // the bound.
    QTest::newRow("animated deviation") << "animate"
                                        << QStringList{"attributeName", "stdDeviation", "from", "1", "to", "1e6", "by", "5000",
                                                       "values", "1;200;3", "accumulate", "sum", "additive", "sum"}
                                        << QStringList{"stdDeviation", "1", "100", "100", "1;100;3", "none", "replace"};
    // An animated radius gets the 25 bound in each value of its list.
    QTest::newRow("animated radius") << "animate" << QStringList{"attributeName", "radius", "values", "1;1e6"}
                                     << QStringList{"radius", "1;25"};
    // In a style attribute, two spreads of 1e6px share 100px, so the second ends at 0px.
    QTest::newRow("shadows of a style attribute") << "div" << QStringList{"style", "box-shadow:0 0 0 1e6px,0 0 0 1e6px"}
                                                  << QStringList{"box-shadow:0 0 0 100px,0 0 0 0px"};
    // A set of numOctaves gets the 8 bound too.
    QTest::newRow("set octaves") << "set" << QStringList{"attributeName", "numOctaves", "to", "40"} << QStringList{"numOctaves", "8"};
    // An SVG data: URL used as a source, even with spaces around it, becomes the empty data:, URL.
    // An alt that only mentions data: is kept.
    QTest::newRow("data: drawing as a source") << "img" << QStringList{"src", " data:image/svg+xml,<svg onload='x()'/> ", "alt", "data: here"}
                                               << QStringList{"data:,", "data: here"};
    // Each SVG data: candidate in a srcset is emptied on its own. A line break inside "data:" does
    // not hide the URL.
    QTest::newRow("data: drawings in a srcset, a link broken by a line")
            << "img" << QStringList{"srcset", "data:image/svg+xml,a 1x, b.png 2x,data:image/svg+xml,c 3x", "href", "da\nta:image/svg+xml,x"}
            << QStringList{"data:, 1x, b.png 2x,data:, 3x", "data:,"};
    // data: URLs of types other than SVG are kept.
    QTest::newRow("data: pictures of other types kept") << "img" << QStringList{"src", "data:image/png;base64,AAAA"}
                                                        << QStringList{"data:image/png;base64,AAAA"};
    // An SVG data: URL inside url() in a filter attribute is emptied too.
    QTest::newRow("data: drawing in a filter attribute") << "g" << QStringList{"filter", "url(data:image/svg+xml,x#f)"}
                                                         << QStringList{"url(data:,)"};
    // Stroke width, dash array and dash offset are clamped, while the radius r is left as it is.
    QTest::newRow("stroke lengths of a drawing")
            << "circle" << QStringList{"stroke-width", "1e7", "stroke-dasharray", "1e7, 5", "stroke-dashoffset", "-1e7", "r", "1e7"}
            << QStringList{"1000", "10000, 5", "-10000", "1e7"};
    // letter-spacing in a drawing is capped at 100; word-spacing of 2 stays.
    QTest::newRow("spacing of a drawing's text") << "text" << QStringList{"letter-spacing", "1e7", "word-spacing", "2"}
                                                 << QStringList{"100", "2"};
    // A drawing in units of its own is scaled up by its transform.
    QTest::newRow("transforms of a drawing kept") << "g" << QStringList{"transform", "matrix(500 0 0 -500 0 1000) scale(20)"}
                                                  << QStringList{"matrix(500 0 0 -500 0 1000) scale(20)"};
    // An animated stroke width gets the same 1000 bound as the attribute.
    QTest::newRow("animated stroke width") << "animate" << QStringList{"attributeName", "stroke-width", "to", "1e7"}
                                           << QStringList{"stroke-width", "1000"};
    // A var() or env() value in a drawing's attribute is emptied.
    QTest::newRow("var() in a drawing's attribute") << "rect" << QStringList{"stroke-width", "var(--w)", "stroke-dasharray", "env(x)"}
                                                    << QStringList{"", ""};
    // An animation of an attribute that is not clamped keeps both its values and accumulate.
    QTest::newRow("animation of another attribute kept")
            << "animate" << QStringList{"attributeName", "x", "to", "100000", "accumulate", "sum"} << QStringList{"x", "100000", "sum"};
}

void TestCssClamps::attributes()
{
    QFETCH(QString, element);
    QFETCH(QStringList, attributes);
    QFETCH(QStringList, expected);
    Attributes given;
    // The list holds name and value in turns. An odd last entry has no value and is skipped.
    for (int i = 0; i + 1 < attributes.size(); i += 2)
        given.append({attributes.at(i), attributes.at(i + 1)});
    Attributes clamped = given;
    const bool changed = CssClamps::clampAttributes(element, &clamped);
    QStringList values;
    for (const CssClamps::Attribute &attribute : clamped)
        values << attribute.value;
    QCOMPARE(values, expected);
    QStringList before;
    for (const CssClamps::Attribute &attribute : given)
        before << attribute.value;
    // changed must be true exactly when some value in the list differs from the one given.
    QCOMPARE(changed, before != expected);
}

void TestCssClamps::servedSheets_data()
{
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<QByteArray>("expected");
    // Each -epub- property gets a -webkit- copy before it. The UTF-8 bytes of é pass through
    // unchanged.
    QTest::newRow("UTF-8, engine's names and clamps")
            << QByteArray("p{-epub-hyphens:auto;font-size:1e6px;content:'\xc3\xa9'}")
            << QByteArray("p{-webkit-hyphens:auto; -epub-hyphens:auto;font-size:1000px;content:'\xc3\xa9'}");
    // A sheet with nothing to change comes back as the same bytes.
    const QByteArray plain = "p { font-size: 1.2em }\n";
    QTest::newRow("nothing to clamp") << plain << plain;
    QTextCodec *utf16le = QTextCodec::codecForName("UTF-16LE");
    QTextCodec *utf16be = QTextCodec::codecForName("UTF-16BE");
    const QString wide = "p{font-size:1e6px}";
    const QString narrowed = "p{font-size:1000px}";
    // The byte order mark is kept, and the result is written back in the same UTF-16 byte order.
    QTest::newRow("UTF-16 with its mark") << "\xFF\xFE" + utf16le->fromUnicode(wide) << "\xFF\xFE" + utf16le->fromUnicode(narrowed);
    QTest::newRow("UTF-16 big-endian with its mark")
            << "\xFE\xFF" + utf16be->fromUnicode(wide) << "\xFE\xFF" + utf16be->fromUnicode(narrowed);
    // Read in the page's own encoding.
    QTest::newRow("UTF-16 without a mark") << utf16le->fromUnicode(wide) << utf16le->fromUnicode(narrowed);
    // UTF-16 sheets get the -webkit- copy as well, in their own encoding.
    QTest::newRow("UTF-16, engine's names")
            << "\xFF\xFE" + utf16le->fromUnicode("p{-epub-writing-mode:vertical-rl}")
            << "\xFF\xFE" + utf16le->fromUnicode("p{-webkit-writing-mode:vertical-rl; -epub-writing-mode:vertical-rl}");
}

// A style sheet as served, in whatever encoding it comes.
void TestCssClamps::servedSheets()
{
    QFETCH(QByteArray, sheet);
    QFETCH(QByteArray, expected);
    QCOMPARE(EpubCss::withEngineNames(sheet), expected);
}

// The tests need no windows, so they run without a GUI application.
QTEST_GUILESS_MAIN(TestCssClamps)
#include "tst_cssclamps.moc"
