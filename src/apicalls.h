#ifndef APICALLS_H
#define APICALLS_H

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkRequest;

// The client of the book service. One object sends one request (log-in, book
// list, book data or annotation upload) and hands back the reply body as text;
// the caller parses it. A failed transfer or an HTTP error status emits
// networkError() first, then serverResponse() with what arrived.
class ApiCalls : public QObject
{
    Q_OBJECT

public:
    explicit ApiCalls(QObject *parent);
    ~ApiCalls() override;

    void authenticateUser(QString userName, QString password);
    void getBookList();
    void getBookData(int bookId);
    void syncAnnotations(QString uploadText);

    // The URL as it may be logged: the device id, a session key, is hidden.
    static QString loggableUrl(const QString &url);

signals:
    void serverResponse(QString response);
    void networkError();

private slots:
    void slotReadyRead();
    void requestDataCompleted();
    void slotError(QNetworkReply::NetworkError code);

private:
    QNetworkRequest makeRequest(const QString &path);
    void watch(QNetworkReply *newReply);

    QNetworkAccessManager *manager = nullptr;
    QNetworkReply *reply = nullptr;
    QByteArray responseData;
    QString baseUrl;
};

#endif // APICALLS_H
