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
// networkError() first, then serverReply() and serverResponse() with what
// arrived. serverReply() also says how the transfer ended, so a caller can
// tell an answer (no error, HTTP 2xx) from an error page whose body reads
// like one. Every request has an overall deadline and a cap on the reply's
// size; a reply that passes either is ended as a network error and delivers
// an empty text.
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

    // Whether serverReply's status and error make an answer of the service.
    static bool isAnswer(int httpStatus, QNetworkReply::NetworkError error);

signals:
    void serverReply(QString response, int httpStatus, QNetworkReply::NetworkError error);
    void serverResponse(QString response);
    void networkError();

private slots:
    void slotReadyRead();
    void requestDataCompleted();
    void slotError(QNetworkReply::NetworkError code);

private:
    QNetworkRequest makeRequest(const QString &path);
    void watch(QNetworkReply *newReply, qint64 maxBytes);
    void endOverCap();

    QNetworkAccessManager *manager = nullptr;
    QNetworkReply *reply = nullptr;
    QByteArray responseData;
    QString baseUrl;
    qint64 m_maxBytes = 0;
    bool m_overCap = false;
};

#endif // APICALLS_H
