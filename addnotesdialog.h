#ifndef ADDNOTESDIALOG_H
#define ADDNOTESDIALOG_H

#include <QDialog>
#include <QMap>
#include <QString>
#include <QVariantMap>

namespace Ui {
class AddNotesDialog;
}

// Lets the user write a note's text, choose its colour, make it public or
// private, or delete it. Shows itself application-modal from its constructor
// without waiting; the answer travels only by signals, each emitted before the
// dialog closes.
class AddNotesDialog : public QDialog
{
    Q_OBJECT

public:
    AddNotesDialog(QVariantMap data, QWidget *parent);
    explicit AddNotesDialog(QWidget *parent);
    ~AddNotesDialog() override;

signals:
    void deleteAnnotation(qlonglong id, QString type);
    void noteSavedWithColor(int category, qlonglong id, QVariantMap data);

private slots:
    void on_btnDeleteHighlight_clicked();
    void on_btnSaveHighlight_clicked();
    void on_btnMakePublic_clicked();

private:
    QVariantMap noteData;
    Ui::AddNotesDialog *ui;
    QMap<QString, int> categoryByBoxName;
    bool isPublicNote;
};

#endif // ADDNOTESDIALOG_H
