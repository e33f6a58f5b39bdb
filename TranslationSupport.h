#ifndef TRANSLATIONSUPPORT_H
#define TRANSLATIONSUPPORT_H

#include <QObject>
#include <QString>

class QTranslator;

// Installs one of the built-in interface catalogues (":/translation/tarvello_<code>.qm").
// Only one catalogue is installed at a time, whichever object installed it: a switch
// replaces the previous catalogue instead of stacking on top of it.
class TranslationTest : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString emptyString READ emptyString NOTIFY languageChanged)

public:
    explicit TranslationTest(QObject *parent = nullptr);

    // The code of a language index as the settings keep it (0 "en", 1 "de", 2 "fr",
    // 3 "it"); an empty string for any other index.
    static QString languageCode(int language);

    QString emptyString() const { return QString(); }

    QTranslator *translator;

public slots:
    void selectLanguage(QString lang);

signals:
    void languageChanged();
};

#endif // TRANSLATIONSUPPORT_H
