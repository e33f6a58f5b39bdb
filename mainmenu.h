#ifndef MAINMENU_H
#define MAINMENU_H

#include <QWidget>

class TmpAppSettings;

namespace Ui {
class MainMenu;
}

// The home screen's menu: library, "My Annotations", account, synchronisation
// and import. A logged-out user choosing one of the two rows that need an
// account is warned and sent back to the account row.
class MainMenu : public QWidget
{
    Q_OBJECT

public:
    explicit MainMenu(QWidget *parent = 0);
    ~MainMenu() override;

    int currentRow();
    void setCurrentRow(int row);

    bool languageSwitched;

signals:
    void currentMenuOptionChanged(int option);
    void switchBackToLogin();

private slots:
    void on_menuList_currentRowChanged(int currentRow);
    void delayedSwitchBack();

protected:
    void changeEvent(QEvent *event) override;

private:
    void populateMenu();
    void fillTopRow();

    Ui::MainMenu *ui;
    TmpAppSettings *settings;
};

#endif // MAINMENU_H
