#ifndef ADDHIGHLIGHTDIALOG_H
#define ADDHIGHLIGHTDIALOG_H

#include <QDialog>
#include <QMap>
#include <QString>
#include <QVariantMap>

namespace Ui {
class AddHighlightDialog;
}

// Lets the user recolour, delete or convert one highlight. Shows itself modal
// from its constructor without waiting; the answer travels only by signals,
// each emitted before the dialog closes.
class AddHighlightDialog : public QDialog
{
    Q_OBJECT

public:
    AddHighlightDialog(QVariantMap data, QWidget *parent);
    explicit AddHighlightDialog(QWidget *parent);
    ~AddHighlightDialog() override;

signals:
    void deleteAnnotation(qlonglong id, QString type);
    void highlightSavedWithColor(int category, qlonglong id, QVariantMap data);
    void convertToNoteClicked(QString id);

private slots:
    void on_btnDeleteHighlight_clicked();
    void on_btnSaveHighlight_clicked();
    void on_btnConvertToNote_clicked();

private:
    qlonglong highlightId() const;

    QVariantMap highlightData;
    Ui::AddHighlightDialog *ui;
    QMap<QString, int> categoryByBoxName;
};

#endif // ADDHIGHLIGHTDIALOG_H
