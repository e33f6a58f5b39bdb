#ifndef READERCHILD_H
#define READERCHILD_H

#include <QLatin1String>
#include <QWidget>

// The reader's own widget of that name: the home screen holds widgets of the same names.
template <typename T>
T *readerChild(QWidget *window, const char *name)
{
    for (T *found : window->findChildren<T *>(QLatin1String(name))) {
        QObject *ancestor = found->parent();
        while (ancestor && ancestor->objectName() != QLatin1String("mainScreen"))
            ancestor = ancestor->parent();
        if (!ancestor)
            return found;
    }
    return nullptr;
}

#endif // READERCHILD_H
