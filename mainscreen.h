#ifndef MAINSCREEN_H
#define MAINSCREEN_H

#include <QWidget>

// The home screen in front of the reader. For now only its face and the calls
// the main window makes; the library, annotations, account and synchronisation
// pages come with their own screens.
class MainScreen : public QWidget
{
    Q_OBJECT

public:
    MainScreen(QWidget *parent = 0);

    void syncBeforeClose();
    void reloadAnnotations();

signals:
    void openBookRequest(QString path, int bookId, int chapterId = 0, float percentage = 0);
    void appCanBeClose();
};

#endif // MAINSCREEN_H
