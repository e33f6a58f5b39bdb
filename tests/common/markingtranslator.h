#ifndef MARKINGTRANSLATOR_H
#define MARKINGTRANSLATOR_H

#include <QByteArray>
#include <QString>
#include <QTranslator>

// Answers every text of one translation context with "XX " and its source,
// so a test sees which texts went through the catalogue.
class MarkingTranslator : public QTranslator
{
public:
    explicit MarkingTranslator(const QByteArray &context)
        : m_context(context)
    {
    }

    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        return m_context == context ? QStringLiteral("XX ") + QString::fromUtf8(sourceText) : QString();
    }
    bool isEmpty() const override { return false; }

private:
    QByteArray m_context;
};

#endif // MARKINGTRANSLATOR_H
