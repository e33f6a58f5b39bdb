#include "mainscreen.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

MainScreen::MainScreen(QWidget *parent)
    : QWidget(parent)
{
    QVBoxLayout *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QWidget *page = new QWidget(this);
    page->setObjectName(QStringLiteral("page"));
    page->setAttribute(Qt::WA_StyledBackground);
    outer->addWidget(page);

    QVBoxLayout *column = new QVBoxLayout(page);
    QLabel *logo = new QLabel(page);
    logo->setObjectName(QStringLiteral("lblHomeLogo"));
    logo->setPixmap(QPixmap(QStringLiteral(":/images/app_logo.png")));
    logo->setAlignment(Qt::AlignCenter);
    column->addWidget(logo);
}

// No synchronisation runs yet, so the run that closing asks for has ended at once.
void MainScreen::syncBeforeClose()
{
    emit appCanBeClose();
}

void MainScreen::reloadAnnotations()
{
}
