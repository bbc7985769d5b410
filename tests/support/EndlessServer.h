#pragma once
// An HTTP server on 127.0.0.1 whose answer never ends: a chunked body sent as fast as the
// connection takes it, from a thread of its own, so it keeps sending whatever the
// client's thread does. Counts what the connection took and sees the client close it.
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <latch>
#include <memory>

namespace testsupport {

class EndlessServer : public QThread {
public:
    // `stallAfterFirstChunk`: one chunk, then nothing more, with the connection left open.
    explicit EndlessServer(bool stallAfterFirstChunk = false) : m_stall(stallAfterFirstChunk)
    {
        QThread::start();
        m_listening.wait();
    }
    ~EndlessServer() override
    {
        quit();
        wait();
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/endless").arg(m_port)); }

    std::atomic<qint64> sent{0};      // bytes the connection took
    std::atomic<bool> closed{false};  // the client closed the connection

protected:
    void run() override
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        m_port = server.serverPort();
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this, &server] {
            while (QTcpSocket* socket = server.nextPendingConnection())
                serve(socket);
        });
        m_listening.count_down();
        exec();
    }

private:
    void serve(QTcpSocket* socket)
    {
        auto request = std::make_shared<QByteArray>();
        auto answering = std::make_shared<bool>(false);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request, answering] {
            *request += socket->readAll();
            if (*answering || !request->contains("\r\n\r\n"))
                return;
            *answering = true;
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n"
                          "Transfer-Encoding: chunked\r\n\r\n");
            topUp(socket);
        });
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket](qint64 n) {
            sent += n;
            if (!m_stall)
                topUp(socket);
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
            closed = true;
            socket->deleteLater();
        });
    }

    // Keeps a little queued, so the connection never waits for us.
    void topUp(QTcpSocket* socket)
    {
        static const QByteArray chunk = "4000\r\n" + QByteArray(0x4000, 'e') + "\r\n";
        do
            socket->write(chunk);
        while (!m_stall && socket->state() == QAbstractSocket::ConnectedState
               && socket->bytesToWrite() < 256 * 1024);
    }

    const bool m_stall;
    std::latch m_listening{1};
    quint16 m_port = 0;
};

} // namespace testsupport
