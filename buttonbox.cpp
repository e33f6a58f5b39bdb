/*
 * Passes a title, the action button's text and the free content area through to the generated
 * form, and re-emits the action button's click as buttonPressed.
 */
#include "buttonbox.h"
#include "ui_buttonbox.h"

ButtonBox::ButtonBox(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::uiBox)
{
    ui->setupUi(this);
}

ButtonBox::~ButtonBox()
{
    delete ui;
}

void ButtonBox::setTitle(const QString &text)
{
    ui->lblBoxTitle->setText(text);
}

void ButtonBox::setButtonText(const QString &text)
{
    ui->btnAction->setText(text);
}

QWidget *ButtonBox::contentWidget()
{
    return ui->customData;
}

void ButtonBox::on_btnAction_clicked()
{
    emit buttonPressed();
}
