#include "TranslationSupport.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QTranslator>

namespace {

// The catalogue currently installed in the application, by whichever object.
QPointer<QTranslator> &installedTranslator()
{
    static QPointer<QTranslator> installed;
    return installed;
}

} // namespace

TranslationTest::TranslationTest(QObject *parent)
    : QObject(parent)
    , translator(new QTranslator(this))
{
}

QString TranslationTest::languageCode(int language)
{
    static const char *const codes[] = {"en", "de", "fr", "it"};
    if (language < 0 || language >= int(sizeof(codes) / sizeof(codes[0])))
        return QString();
    return QLatin1String(codes[language]);
}

void TranslationTest::selectLanguage(QString lang)
{
    // Load into a fresh translator, so a failed load leaves the catalogue on screen intact.
    auto *candidate = new QTranslator(this);
    if (!candidate->load(QStringLiteral("tarvello_") + lang, QStringLiteral(":/translation"))) {
        qWarning() << "No interface catalogue for language" << lang;
        delete candidate;
        emit languageChanged();
        return;
    }

    QPointer<QTranslator> &installed = installedTranslator();
    if (installed)
        QCoreApplication::removeTranslator(installed);
    delete translator;
    translator = candidate;
    installed = translator;
    QCoreApplication::installTranslator(translator);
    emit languageChanged();
}
