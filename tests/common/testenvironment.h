#ifndef TESTENVIRONMENT_H
#define TESTENVIRONMENT_H

#include <QString>

namespace TestEnvironment {

// Sets the application identity and makes sure the program runs inside the
// private folders of tests/run-isolated.sh; aborts otherwise, so a test never
// touches the real user's settings or data.
void prepare();

// Points the services, bookstore and update hosts at a local server that
// takes every connection and never answers, so a test that builds the whole
// window neither reaches the network nor meets the boxes a failed request
// shows. A test that needs a service starts the stand-in instead.
void useSilentHosts();

// A fresh folder inside the test's private temporary folder.
QString makeTempDir(const QString &name);

} // namespace TestEnvironment

#endif // TESTENVIRONMENT_H
