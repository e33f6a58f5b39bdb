#ifndef SINGLETON_H
#define SINGLETON_H

// The one T of the process, built without parent on first use under the
// thread-safe guard of function-local statics and destroyed at exit.
template <typename T>
class Singleton
{
public:
    static T *instance()
    {
        static T object(nullptr);
        return &object;
    }
};

#endif // SINGLETON_H
