#ifndef FUZZSECRETKEY_H
#define FUZZSECRETKEY_H

#include "store/sodiumsecretprotector.h"

#include <QByteArray>

// The key of the settings targets' protected password: the seeds store a
// password under it, and every input finds it in the user's key file, so the
// store decodes what an input leaves of the stored form.
inline QByteArray fuzzSecretKey()
{
    QByteArray key;
    for (int i = 0; i < 32; ++i)
        key.append(char(0x40 + i));
    return key;
}

#endif // FUZZSECRETKEY_H
