/*
 * Puts keys into their stored form, then filters a log-in contact map through two fixed lists:
 * names the device writes itself are refused first, and only listed account detail names are kept.
 */
#include "store/accountdetails.h"
#include "log/logcategories.h"

#include <QDebug>
#include <QRegularExpression>

namespace {

const QStringList kOwnCredentials{QStringLiteral("username"), QStringLiteral("password"), QStringLiteral("guid")};
const QStringList kAccountDetails{QStringLiteral("id"), QStringLiteral("firstName"), QStringLiteral("lastName"),
                                  QStringLiteral("email"), QStringLiteral("phone")};

} // namespace

QString StoredSettingsKey(const QString &key)
{
    // Matches a run of slashes, backslashes or both, so "a\\/b" becomes "a/b".
    static const QRegularExpression slashes(QStringLiteral("[/\\\\]+"));
    QString stored = key;
    stored.replace(slashes, QStringLiteral("/"));
    while (stored.startsWith(QLatin1Char('/')))
        stored.remove(0, 1);
    while (stored.endsWith(QLatin1Char('/')))
        stored.chop(1);
    return stored;
}

bool NamesOwnCredential(const QString &key)
{
    // Normalized first, so "/Password/" matches "password".
    return kOwnCredentials.contains(StoredSettingsKey(key), Qt::CaseInsensitive);
}

QVariantMap AccountDetails(const QVariantMap &contact)
{
    QVariantMap details;
    for (auto it = contact.cbegin(); it != contact.cend(); ++it) {
        const QString stored = StoredSettingsKey(it.key());
        // Checked before the allow-list, and only the key is logged.
        if (NamesOwnCredential(stored)) {
            qCDebug(lcStore).noquote().nospace() << "The log-in reply's contact names the stored key \"" << stored
                                         << "\"; it is skipped";
        } else if (!kAccountDetails.contains(stored)) {
            // This list compares case-sensitively, so "Email" is dropped.
            qCDebug(lcStore).nospace() << "The log-in reply's contact key " << it.key() << " is not kept";
        } else {
            // Stored under its normalized form, so "/email" lands as "email"; when two keys
            // normalize alike, the later in map order wins.
            details.insert(stored, it.value());
        }
    }
    return details;
}
