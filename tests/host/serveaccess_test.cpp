// Who is served: tokens and sessions of the running program.

#include "support/rpcrequest.h"
#include "support/serving.h"
#include "support/sessionclient.h"
#include "support/webclient.h"

#include <QFile>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>

namespace {

class ServeAccess : public testing::Test
{
protected:
    ServeAccess()
    {
        writeToken(token);
        serving.tree.addFile(serving.served(QStringLiteral("song.mp3")), "0123456789");
        serving.start({QStringLiteral("--token-file"), tokenFile()});
    }

    [[nodiscard]] QString tokenFile() const { return serving.tree.absolute(QStringLiteral("token")); }

    void writeToken(const QByteArray& text)
    {
        serving.tree.addFile(QStringLiteral("token"), text + '\n');
        QFile::setPermissions(tokenFile(), QFile::ReadOwner | QFile::WriteOwner);
    }

    [[nodiscard]] int statusWith(const std::vector<QByteArray>& fields) const
    {
        return HttpClient(serving.port()).get("/media/file/song.mp3", fields).status;
    }

    [[nodiscard]] HttpResponse logIn(const QByteArray& text) const
    {
        return HttpClient(serving.port())
            .post("/login", R"({"token":")" + text + "\"}", {"Content-Type: application/json"});
    }

    /// The line that sends the session's cookie.
    [[nodiscard]] static QByteArray cookieOf(const HttpResponse& response)
    {
        return "Cookie: " + response.field("Set-Cookie").split(';').first();
    }

    const QByteArray token = "a-token-of-the-tests";
    const QByteArray nextToken = "the-next-token-of-the-tests";
    const QByteArray bearer = "Authorization: Bearer " + token;
    Serving serving;
};

TEST_F(ServeAccess, NeedsTheToken)
{
    EXPECT_EQ(statusWith({}), 401);
    EXPECT_EQ(statusWith({"Authorization: Bearer another-token-of-the-tests"}), 401);
    EXPECT_EQ(statusWith({"Authorization: Bearer "}), 401);
    EXPECT_EQ(statusWith({bearer}), 200);
    EXPECT_EQ(WebClient(serving.port()).response().status, 401);
    EXPECT_EQ(WebClient(serving.port(), {bearer}).response().status, 101);
}

TEST_F(ServeAccess, ShowsThePageToEverybody)
{
    HttpClient client(serving.port());
    EXPECT_EQ(client.get("/").status, 200);
    EXPECT_THAT(client.get("/health").body.toStdString(), testing::HasSubstr(R"("token":true)"));
    EXPECT_EQ(client.get("/metrics").status, 401);
}

TEST_F(ServeAccess, LogsInAndOut)
{
    const HttpResponse response = logIn(token);
    EXPECT_EQ(response.status, 204);
    EXPECT_THAT(response.field("Set-Cookie").toStdString(), testing::EndsWith("; HttpOnly; SameSite=Strict"));
    const QByteArray cookie = cookieOf(response);
    EXPECT_EQ(statusWith({cookie}), 200);
    WebClient webClient(serving.port(), {cookie});
    ASSERT_EQ(webClient.response().status, 101);
    EXPECT_EQ(HttpClient(serving.port()).post("/logout", "", {cookie}).status, 204);
    EXPECT_EQ(statusWith({cookie}), 401);
    EXPECT_EQ(webClient.closeCode(), 1008);
}

TEST_F(ServeAccess, RefusesToLogInWithAWrongToken)
{
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(logIn("another-token-of-the-tests").status, 401);
    EXPECT_EQ(logIn("another-token-of-the-tests").status, 429);
    EXPECT_EQ(logIn(token).status, 204);
    EXPECT_EQ(HttpClient(serving.port()).post("/login", "{}", {"Content-Type: application/json"}).status, 400);
    EXPECT_EQ(HttpClient(serving.port()).post("/login", "{}", {"Content-Type: text/plain"}).status, 415);
}

TEST_F(ServeAccess, EndsWhatATokenAdmittedWhenItChanges)
{
    const QByteArray cookie = cookieOf(logIn(token));
    WebClient byToken(serving.port(), {bearer});
    WebClient bySession(serving.port(), {cookie});
    writeToken("the-next-token-of-the-tests");
    constexpr int policyError = 1008;
    EXPECT_EQ(byToken.closeCode(), policyError);
    EXPECT_EQ(bySession.closeCode(), policyError);
    EXPECT_EQ(statusWith({bearer}), 401);
    EXPECT_EQ(statusWith({cookie}), 401);
    EXPECT_EQ(statusWith({"Authorization: Bearer the-next-token-of-the-tests"}), 200);
}

TEST_F(ServeAccess, AdmitsNobodyWhenTheTokenIsRemoved)
{
    const int size = 64 << 20;
    serving.tree.addFile(serving.served(QStringLiteral("long.mp3")), QByteArray(size, 'x'));
    HttpClient download(serving.port());
    download.send(requestText("GET", "/media/file/long.mp3", {bearer}));
    ASSERT_EQ(download.connection().receive(1000).size(), 1000);
    WebClient webClient(serving.port(), {bearer});
    serving.tree.remove(QStringLiteral("token"));
    EXPECT_EQ(webClient.closeCode(), 1008);
    EXPECT_LT(download.connection().receiveAll().size(), size);
    EXPECT_EQ(statusWith({bearer}), 401);
    EXPECT_EQ(statusWith({"Authorization: Bearer "}), 401);
    EXPECT_EQ(logIn("").status, 401);
    EXPECT_EQ(HttpClient(serving.port()).get("/health").status, 200);
}

TEST_F(ServeAccess, IgnoresForwardedAddresses)
{
    for (int i = 0; i < 7; ++i) {
        const QByteArray address = "10.0.0." + QByteArray::number(i);
        const int status = statusWith(
            {"Authorization: Bearer another-token-of-the-tests", "X-Forwarded-For: " + address, "X-Real-IP: " + address,
             "Forwarded: for=" + address});
        EXPECT_EQ(status, i < 5 ? 401 : 429) << i;
    }
    const HttpResponse login = HttpClient(serving.port())
                                   .post(
                                       "/login", R"({"token":")" + token + "\"}",
                                       {"Content-Type: application/json", "X-Forwarded-Proto: https"});
    EXPECT_EQ(login.status, 204);
    EXPECT_FALSE(login.field("Set-Cookie").contains("Secure"));
}

TEST_F(ServeAccess, DoesNotLogOutByGet)
{
    const QByteArray cookie = cookieOf(logIn(token));
    EXPECT_EQ(HttpClient(serving.port()).get("/logout", {cookie}).status, 405);
    EXPECT_EQ(statusWith({cookie}), 200);
}

TEST_F(ServeAccess, ServesNoBodyThatEndsAfterTheTokenHasChanged)
{
    WebClient other(serving.port(), {bearer});
    HttpClient client(serving.port());
    const QByteArray message = rpcRequest(1, "describe");
    const QByteArray length = "Content-Length: " + QByteArray::number(message.size());
    client.send(
        requestText("POST", "/rpc", {bearer, "Content-Type: application/json", "Expect: 100-continue", length}));
    EXPECT_EQ(client.receive().status, 100);
    writeToken(nextToken);
    EXPECT_EQ(other.closeCode(), 1008);
    client.send(message);
    EXPECT_EQ(client.receive().status, 0);
}

TEST_F(ServeAccess, NeverLogsTheToken)
{
    EXPECT_EQ(statusWith({bearer}), 200);
    serving.program().signal(SIGTERM);
    EXPECT_FALSE(serving.program().waitForEnd().errors.contains(token));
}

TEST(ServeAccessOptions, RefusesATokenThatOthersCanRead)
{
    Serving serving;
    serving.tree.addFile(QStringLiteral("token"), "a-token-of-the-tests\n");
    const QString file = serving.tree.absolute(QStringLiteral("token"));
    QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadOther);
    const Outcome outcome = runTavo(serving.arguments(
        {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--token-file"), file}));
    EXPECT_NE(outcome.status, 0);
    EXPECT_EQ(linesOf(outcome.errors).size(), 1);
}

TEST(ServeAccessOptions, MakesATokenThatStaysAndThatOnlyItsOwnerCanRead)
{
    const QString makeToken = QStringLiteral("--make-token");
    Serving serving;
    const QString file = serving.tree.absolute(QStringLiteral("state/token"));
    serving.start({makeToken});
    const Outcome first =
        runTavo({QStringLiteral("token"), QStringLiteral("--state"), serving.tree.absolute(QStringLiteral("state"))});
    const QByteArray bearerOfFirst = "Authorization: Bearer " + first.output.trimmed();
    EXPECT_EQ(QFile::permissions(file) & ~(QFile::ReadUser | QFile::WriteUser), QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(HttpClient(serving.port()).get("/metrics").status, 401);
    EXPECT_EQ(HttpClient(serving.port()).get("/metrics", {bearerOfFirst}).status, 200);
    serving.program().signal(SIGTERM);
    EXPECT_EQ(serving.program().waitForEnd().status, 0);

    serving.start({makeToken});
    EXPECT_EQ(HttpClient(serving.port()).get("/metrics", {bearerOfFirst}).status, 200);
}

TEST(ServeAccessOptions, TokenSaysWhereItHasLookedForOne)
{
    const Outcome outcome =
        runTavo({QStringLiteral("token"), QStringLiteral("--state"), QStringLiteral("/nonexistent")});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.errors.contains("no token in /nonexistent"));
}

TEST(ServeAccessOptions, ServesNamesAndOriginsThatAreGiven)
{
    Serving serving;
    serving.start(
        {QStringLiteral("--host"), QStringLiteral("music.example.org"), QStringLiteral("--origin"),
         QStringLiteral("https://home.example.org")});
    HttpClient client(serving.port());
    EXPECT_EQ(client.get("/health", {"Host: music.example.org"}).status, 200);
    EXPECT_EQ(client.get("/health", {"Host: music.example.org.evil.tld"}).status, 421);
    EXPECT_EQ(client.get("/health", {"Host: home.example.org", "Origin: https://home.example.org"}).status, 200);
    EXPECT_EQ(client.get("/health", {"Host: home.example.org", "Origin: https://evil.tld"}).status, 403);
    EXPECT_EQ(client.get("/health", {"Host: home.example.org", "Origin: http://home.example.org"}).status, 403);
}

} // namespace
