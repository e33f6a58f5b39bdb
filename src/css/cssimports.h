#ifndef CSSIMPORTS_H
#define CSSIMPORTS_H

#include <QByteArray>
#include <QUrl>
#include <QVector>

// The @import rules of a style sheet the engine follows: those before its
// first rule of any other kind (but @charset), read as the engine's
// tokenizer reads them, comments skipped and escapes in names and URLs taken
// as what they write. The sheet may be in any encoding that writes ASCII as
// ASCII, or in UTF-16 or UTF-32 (by its byte order mark, or UTF-16 without
// one when its bytes show it).
namespace CssImports {

struct Import {
    // The rule's bytes, from its "@" past its ";".
    int start;
    int end;
    // What it imports, resolved against the sheet's URL.
    QUrl url;
};

QVector<Import> importsOf(const QByteArray &css, const QUrl &sheetUrl);

// The sheet with the bytes of the given rules (of importsOf, in order) taken out.
QByteArray without(const QByteArray &css, const QVector<Import> &rules);

} // namespace CssImports

#endif // CSSIMPORTS_H
