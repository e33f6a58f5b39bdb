#include "epub/archivebookkey.h"

#include "EPUBModel.h"
#include "store/bookkey.h"

#include <QDebug>

QString ImportedArchiveBookKey(const QString &archivePath)
{
    EPUBModel model;
    // A package that cannot be read gives the key the reader gives it too.
    if (model.open(archivePath) != 0)
        qWarning() << "the package of" << archivePath << "could not be read";
    const QString identifier = model.package().uniqueIdentifier;
    model.close();
    return importedBookKey(identifier, archivePath);
}
