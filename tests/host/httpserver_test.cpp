#include "http/httpserver.h"

#include "exec/workerthread.h"

#include "support/gate.h"
#include "support/rpcrequest.h"
#include "support/servedcontent.h"
#include "support/sessionclient.h"
#include "support/temporarytree.h"
#include "support/webclient.h"

#include "keptlog.h"

#include <QFile>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <thread>
#include <utility>

namespace {

/// The roots are "file", and "drive", which is missing.
class HttpServerTest : public testing::Test
{
protected:
    HttpServerTest() { tree.addFile(QStringLiteral("root/song.mp3")); }

    /// `settings`: but for the sockets.
    void start(HttpServer::Settings settings = {})
    {
        HostSettings roots = settingsFor(tree.absolute(QStringLiteral("root")));
        roots.roots.push_back(rootFor(QStringLiteral("drive"), tree.absolute(QStringLiteral("missing"))));
        host = startHost(roots);
        Result<ListeningSocket> socket = ListeningSocket::open({*IpAddress::fromText("127.0.0.1")});
        ASSERT_TRUE(socket);
        port = socket.value().address.port;
        settings.sockets.push_back(std::move(socket.value()));
        auto started = HttpServer::start({*host, executor, sharedListings}, std::move(settings));
        ASSERT_TRUE(started);
        server = std::move(started.value());
    }

    /// Returns the name of the file.
    QString writeToken(const QByteArray& token)
    {
        tree.addFile(QStringLiteral("token"), token + '\n');
        QFile::setPermissions(tree.absolute(QStringLiteral("token")), QFile::ReadOwner | QFile::WriteOwner);
        return tree.absolute(QStringLiteral("token"));
    }

    /// Waits until the server has this many WebSockets.
    void awaitWebSockets(int count) const
    {
        const QByteArray line = "\ntavo_clients " + QByteArray::number(count) + '\n';
        HttpClient observer(port);
        while (!observer.get("/metrics").body.contains(line))
            std::this_thread::yield();
    }

    /// Those of the WebSocket are so long that they matter to no test.
    [[nodiscard]] static ServerTimes patientTimes()
    {
        ServerTimes times;
        times.handshake = times.ping = times.pong = times.close = std::chrono::hours(1);
        return times;
    }

    TemporaryTree tree;
    std::unique_ptr<ContentHost> host;
    SharedListings sharedListings;
    RequestExecutor executor;
    quint16 port = 0;
    std::unique_ptr<HttpServer> server;
};

TEST_F(HttpServerTest, DoesNotWaitForAnIoThreadThatHangs)
{
    Gate hangs;
    Gate mayGoOn;
    KeptLog log("tavo.http", log4cplus::INFO_LOG_LEVEL);
    log.setObserver([&](const KeptLog::Line&) {
        hangs.open();
        EXPECT_TRUE(mayGoOn.wait());
    });
    start();
    // The I/O thread logs the answer.
    HttpClient client(port);
    client.send(requestText("GET", "/"));
    ASSERT_TRUE(hangs.wait());
    EXPECT_FALSE(server->stop(std::chrono::milliseconds(1)));
    mayGoOn.open();
}

TEST_F(HttpServerTest, CutsAConnectionWithoutARequest)
{
    HttpServer::Settings settings;
    settings.times.idle = std::chrono::milliseconds(50);
    start(std::move(settings));
    EXPECT_TRUE(RawConnection(port).isClosedByPeer());
}

TEST_F(HttpServerTest, CutsAConnectionWhoseHeadDoesNotEnd)
{
    HttpServer::Settings settings;
    settings.times.head = std::chrono::milliseconds(50);
    start(std::move(settings));
    RawConnection connection(port);
    connection.send("GET / HTTP/1.1\r\n");
    EXPECT_TRUE(connection.isClosedByPeer());
}

TEST_F(HttpServerTest, ServesAConnectionBeyondALimitThatItHasKept)
{
    HttpServer::Settings settings;
    settings.times.head = std::chrono::milliseconds(50);
    start(std::move(settings));
    const QByteArray request = requestText("HEAD", "/health");
    RawConnection connection(port);
    // The second one has begun when the first is answered, and its head is limited.
    connection.send(request + request);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(connection.receiveUntil("\r\n\r\n").startsWith("HTTP/1.1 200"));
    RawConnection later(port);
    later.send("GET / HTTP/1.1\r\n");
    EXPECT_TRUE(later.isClosedByPeer());
    connection.send(request);
    EXPECT_TRUE(connection.receiveUntil("\r\n\r\n").startsWith("HTTP/1.1 200"));
}

TEST_F(HttpServerTest, CutsAWebSocketThatAnswersNoPing)
{
    HttpServer::Settings settings;
    settings.times = patientTimes();
    settings.times.ping = settings.times.pong = std::chrono::milliseconds(50);
    start(std::move(settings));
    WebClient client(port);
    EXPECT_EQ(client.nextFrame().opcode, WebClient::Ping);
    EXPECT_TRUE(client.connection().isClosedByPeer());
}

TEST_F(HttpServerTest, RefusesALongAnswerWhileOthersWaitToBeRead)
{
    const QString name = QString(200, u'x') + QStringLiteral("%1.mp3");
    for (int i = 0; i < 600; ++i)
        tree.addFile(QStringLiteral("root/many/") + name.arg(i));
    // Longer than what the sockets hold.
    QJsonArray roles;
    for (int i = 0; i < 100; ++i)
        roles.append(QStringLiteral("path"));
    QJsonObject parameters = pathParameter("/file/many");
    parameters.insert(QStringLiteral("roles"), roles);
    const QByteArray message = rpcRequest(1, "rows", parameters);
    HttpServer::Settings settings;
    settings.mostPending = qint64{16} << 20;
    start(std::move(settings));

    HttpClient unread(port);
    const QByteArray length = "Content-Length: " + QByteArray::number(message.size());
    unread.send(requestText("POST", "/rpc", {"Content-Type: application/json", length}) + message);
    const QByteArray begin = unread.connection().receive(1000);
    ASSERT_TRUE(begin.startsWith("HTTP/1.1 200"));
    HttpClient other(port);
    EXPECT_EQ(other.rpc(message).status, 503);
    EXPECT_EQ(other.rpc(rpcRequest(1, "describe")).status, 200);

    unread.connection().finishSending();
    EXPECT_GT(unread.connection().receiveAll().size(), 10 << 20);
    EXPECT_EQ(other.rpc(message).status, 200);
}

TEST_F(HttpServerTest, KeepsAWebSocketThatItDoesNotReadForTheTimeBeing)
{
    HttpServer::Settings settings;
    settings.times = patientTimes();
    settings.times.ping = std::chrono::milliseconds(1);
    settings.times.pong = std::chrono::seconds(1);
    start(std::move(settings));
    Gate mayGoOn;
    // To find a missing root takes the worker thread.
    host->workerThread().post([&mayGoOn] { EXPECT_TRUE(mayGoOn.wait()); });
    WebClient client(port);
    // Reading pauses behind the 64th.
    constexpr int count = 100;
    for (int i = 0; i < count; ++i)
        client.request("rows", pathParameter("/drive/"));
    // No ping is answered.
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(client.nextFrame().opcode, WebClient::Ping);
    mayGoOn.open();
    for (int id = 1; id <= count; ++id)
        EXPECT_NE(errorCode(client.answerTo(id)), 0);
}

TEST_F(HttpServerTest, CutsAWebSocketThatReadsNothing)
{
    HttpServer::Settings settings;
    settings.times = patientTimes();
    // Then more has been asked for than the sockets hold, so the ping itself is not sent.
    settings.times.ping = std::chrono::seconds(1);
    settings.times.pong = std::chrono::milliseconds(50);
    for (int i = 0; i < 500; ++i)
        tree.addFile(QStringLiteral("root/many/%1.mp3").arg(i));
    start(std::move(settings));
    WebClient client(port);
    for (int i = 0; i < 400; ++i)
        client.request("rows", pathParameter("/file/many"));
    awaitWebSockets(0);
}

TEST_F(HttpServerTest, CutsAWebSocketThatDoesNotAnswerTheCloseAfterItsTokenWasRevoked)
{
    HttpServer::Settings settings;
    settings.times = patientTimes();
    settings.times.close = settings.times.token = std::chrono::milliseconds(50);
    settings.tokenFile = writeToken("a-token-of-the-tests");
    start(std::move(settings));
    WebClient client(port, {"Authorization: Bearer a-token-of-the-tests"});
    ASSERT_EQ(errorCode(client.call("describe")), 0);
    writeToken("the-next-token-of-the-tests");
    constexpr int policyError = 1008;
    EXPECT_EQ(client.closeCode(), policyError);
    EXPECT_TRUE(client.connection().isClosedByPeer());
}

} // namespace
