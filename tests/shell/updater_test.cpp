// The updater facility end to end against a feed on loopback: what it asks, what it offers and
// what it installs.
#include "updater.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "distribution/update_manifest.h"
#include "support/https_fixture.h"
#include "support/release_signer.h"
#include "support/temp_dir.h"

namespace tavelo::shell {
namespace {

namespace fs = std::filesystem;

std::string machine() {
  struct utsname name {};
  return ::uname(&name) == 0 ? std::string(name.machine) : std::string();
}

QCoreApplication& application() {
  static int argc = 1;
  static char name[] = "updater_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

// Answers each path with its body (404 for the others) and lists the paths asked.
class FeedServer {
 public:
  FeedServer() {
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        auto request = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
          *request += socket->readAll();
          if (silent || !request->contains("\r\n\r\n")) return;
          if (!canned.isEmpty()) {
            socket->write(canned);
            socket->disconnectFromHost();
            return;
          }
          const std::string path = request->split(' ').value(1).toStdString();
          request->clear();
          asked.push_back(path);
          auto body = bodies.find(path);
          const QByteArray content =
              body == bodies.end() ? QByteArray() : QByteArray::fromStdString(body->second);
          socket->write(
              (body == bodies.end() ? "HTTP/1.1 404 Not Found\r\n" : "HTTP/1.1 200 OK\r\n") +
              ("Content-Length: " + QByteArray::number(content.size()) +
               "\r\nConnection: close\r\n\r\n") +
              content);
          socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  [[nodiscard]] quint16 port() const { return server_.serverPort(); }

  std::map<std::string, std::string> bodies;
  std::vector<std::string> asked;
  // Reads requests and never answers them.
  bool silent = false;
  // The answer to every request, when set.
  QByteArray canned;

 private:
  QTcpServer server_;
};

class UpdaterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { application(); }
  void SetUp() override {
    testing::write_text(program_, "old program");
    UpdaterOptions options{
        {"https://updates.tavelo.app/tavelo-desktop/updates/{{target}}/{{arch}}/latest.json"},
        "updates.tavelo.app",
        signer_.public_key_file(),
        "0.1.104",
        "tavelo-desktop",
        program_,
        // The checked URL keeps its host; only the connection goes to the feed on loopback.
        [this](QNetworkRequest& request) {
          QUrl url = request.url();
          // Qt sends loopback requests past any proxy: the proxy cases keep the host name and
          // ask for a tunnel, as the product does; no TLS starts, since the proxy answers first.
          if (!through_proxy_) {
            url.setScheme(tls_port_ != 0 ? "https" : "http");
            url.setHost("127.0.0.1");
          }
          url.setPort(tls_port_ != 0 ? tls_port_ : route_port_ != 0 ? route_port_ : feed_.port());
          request.setUrl(url);
        }};
    updater_.emplace(std::move(options), runtime_, nullptr);
  }
  void TearDown() override {
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    updater_.reset();
    runtime_.shutdown();
  }

  // Runs the event loop until `start` is answered.
  IpcReply await(const std::function<void(ReplyChannel)>& start) {
    std::optional<IpcReply> answer;
    QEventLoop loop;
    start(ReplyChannel([&](IpcReply reply) {
      QMetaObject::invokeMethod(&loop, [&, reply] {
        answer = reply;
        loop.quit();
      });
    }));
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    if (!answer) loop.exec();
    EXPECT_TRUE(answer.has_value());
    return answer.value_or(IpcReply{});
  }
  IpcReply check(const std::string& target, bool allow_downgrades, int timeout_ms = 15000) {
    return await([&](ReplyChannel reply) {
      updater_->check(Json{{"target", target},
                           {"allowDowngrades", allow_downgrades},
                           {"timeout", static_cast<unsigned>(timeout_ms)}},
                      std::move(reply));
    });
  }
  IpcReply install(std::int64_t rid) {
    return await([&](ReplyChannel reply) {
      updater_->download_and_install(Json{{"rid", rid}}, std::move(reply), nullptr);
    });
  }

  // Offers `version` on `target`, carrying `package` signed for `signed_version` (and, when
  // given, as a rollback from `signed_rollback_from`).
  void offer(const std::string& target, const std::string& version,
             const std::string& signed_version, const std::vector<std::uint8_t>& package,
             const std::string& extra = "", const std::string& signed_rollback_from = "") {
    const std::string path = "/p/" + target + "-" + version;
    feed_.bodies[path] = std::string(package.begin(), package.end());
    std::string comment =
        "program:tavelo-desktop version:" + signed_version + " target:linux arch:" + machine();
    if (!signed_rollback_from.empty()) comment += " rollback_from:" + signed_rollback_from;
    feed_.bodies[feed_path(target)] =
        R"({"version":")" + version + R"(","url":"https://updates.tavelo.app)" + path +
        R"(","signature":")" + signer_.sign(package, true, comment) + "\"" + extra + "}";
  }
  static std::string feed_path(const std::string& target) {
    return "/tavelo-desktop/updates/" + target + "/" + machine() + "/latest.json";
  }

  testing::TempDir dir_{"tavelo-updater-"};
  const fs::path program_ = dir_ / "tavelo-desktop";
  testing::TestSigner signer_;
  FeedServer feed_;
  async::Runtime runtime_{async::RuntimeOptions{1, 1}};
  std::optional<Updater> updater_;
  quint16 route_port_ = 0;
  // A TLS feed whose certificate comes from a CA this machine does not trust.
  quint16 tls_port_ = 0;
  bool through_proxy_ = false;
};

// A port nothing listens on.
quint16 closed_port() {
  QTcpServer server;
  EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  return server.serverPort();
}

TEST_F(UpdaterTest, AsksOnlyThisPlatformsTargets) {
  for (const char* target : {"stable-windows", "rollback-darwin", "linux", "stable-linux/.."}) {
    const IpcReply reply = check(target, false);
    EXPECT_FALSE(reply.ok) << target;
  }
  EXPECT_TRUE(feed_.asked.empty());
  EXPECT_TRUE(check("stable-linux", false).ok);  // nothing offered: 404
  EXPECT_EQ(feed_.asked, std::vector<std::string>{feed_path("stable-linux")});
}

TEST_F(UpdaterTest, OffersADowngradeOnlyAsARollbackClearedForTheInstalledVersion) {
  const auto package = testing::program_package("the previous program");
  offer("stable-linux", "0.1.103", "0.1.103", package);
  const IpcReply on_stable = check("stable-linux", true);
  ASSERT_TRUE(on_stable.ok) << on_stable.body;
  EXPECT_EQ(on_stable.body, "null");

  offer("rollback-linux", "0.1.103", "0.1.103", package, R"(,"rollback_from":"0.1.100")");
  const IpcReply not_cleared = check("rollback-linux", true);
  EXPECT_FALSE(not_cleared.ok);
  EXPECT_EQ(Json::parse(not_cleared.body), distribution::kRollbackNotCleared);
  for (const auto& path : feed_.asked) EXPECT_EQ(path.rfind("/p/", 0), std::string::npos);

  offer("rollback-linux", "0.1.103", "0.1.103", package, R"(,"rollback_from":"0.1.104")",
        "0.1.104");
  const IpcReply cleared = check("rollback-linux", true);
  ASSERT_TRUE(cleared.ok) << cleared.body;
  const IpcReply installed = install(Json::parse(cleared.body).at("rid").get<std::int64_t>());
  ASSERT_TRUE(installed.ok) << installed.body;
  EXPECT_EQ(testing::file_text(program_), std::string(package.begin(), package.end()));
}

// The feed entry is not signed: whoever serves it could clear any old release for the installed
// version. Only a signature naming that version as the rollback's start clears it.
TEST_F(UpdaterTest, ARollbackInstallsOnlyWhenItsSignatureClearsTheInstalledVersion) {
  const auto package = testing::program_package("release 0.1.50");
  for (const char* signed_from : {"", "0.1.100", "0.1.1040"}) {
    offer("rollback-linux", "0.1.50", "0.1.50", package, R"(,"rollback_from":"0.1.104")",
          signed_from);
    const IpcReply offered = check("rollback-linux", true);
    ASSERT_TRUE(offered.ok) << offered.body;
    const IpcReply refused = install(Json::parse(offered.body).at("rid").get<std::int64_t>());
    EXPECT_FALSE(refused.ok) << signed_from;
    EXPECT_EQ(Json::parse(refused.body),
              "The update package was signed for another release than the one offered.")
        << signed_from;
    EXPECT_EQ(testing::file_text(program_), "old program") << signed_from;
  }

  // A package signed as a rollback is no upgrade either.
  offer("stable-linux", "0.1.200", "0.1.200", package, "", "0.1.104");
  const IpcReply upgrade = check("stable-linux", false);
  ASSERT_TRUE(upgrade.ok) << upgrade.body;
  EXPECT_FALSE(install(Json::parse(upgrade.body).at("rid").get<std::int64_t>()).ok);
  EXPECT_EQ(testing::file_text(program_), "old program");
  // The signature that names 0.1.104 installs: see the test above.
}

TEST_F(UpdaterTest, InstallsOnlyThePackageSignedForTheOfferedVersion) {
  const auto old_package = testing::program_package("release 0.1.50");
  offer("stable-linux", "0.1.200", "0.1.50", old_package);
  const IpcReply offered = check("stable-linux", false);
  ASSERT_TRUE(offered.ok) << offered.body;
  const IpcReply refused = install(Json::parse(offered.body).at("rid").get<std::int64_t>());
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(Json::parse(refused.body),
            "The update package was signed for another release than the one offered.");
  EXPECT_EQ(testing::file_text(program_), "old program");

  const auto windows_package = std::vector<std::uint8_t>{'M', 'Z', 0x90, 0};
  offer("stable-linux", "0.1.200", "0.1.200", windows_package);
  const IpcReply windows = check("stable-linux", false);
  ASSERT_TRUE(windows.ok) << windows.body;
  const IpcReply not_ours = install(Json::parse(windows.body).at("rid").get<std::int64_t>());
  EXPECT_FALSE(not_ours.ok);
  EXPECT_EQ(Json::parse(not_ours.body), "The update package is not a program for this machine.");
  EXPECT_EQ(testing::file_text(program_), "old program");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), {}), 1);
}

TEST_F(UpdaterTest, AStagingFileOfAnInstallCutShortIsGoneAfterTheNextCheck) {
  const fs::path stale = dir_ / "tavelo-desktop.update-Ab3xY9";
  testing::write_text(stale, "half a program");
  ASSERT_TRUE(check("stable-linux", false).ok);
  // The removal runs on the blocking pool; it is done once another check has come back after it.
  for (int i = 0; i < 50 && fs::exists(stale); ++i) ASSERT_TRUE(check("stable-linux", false).ok);
  EXPECT_FALSE(fs::exists(stale));
}

// The page names the cause of a failed check from the words in brackets, whatever language
// Qt's own description that follows is in.
TEST_F(UpdaterTest, AFeedOutOfReachNamesItsCause) {
  FeedServer proxy;
  proxy.canned =
      "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic "
      "realm=\"office\"\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  const quint16 nothing = closed_port();
  // As behind a proxy that opens TLS to inspect it, with its own CA.
  testing::HttpsFixture inspected({"updates.tavelo.app"});
  const auto proxy_at = [&](quint16 port) {
    through_proxy_ = true;
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), port));
  };
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* cause;
  };
  const std::vector<Case> cases{
      {"silent feed", [&] { feed_.silent = true; }, "(no answer in time)"},
      {"closed port", [&] { route_port_ = nothing; }, "(no connection)"},
      {"proxy down", [&] { proxy_at(nothing); }, "(the proxy refused the connection)"},
      {"proxy asks for a sign-in", [&] { proxy_at(proxy.port()); },
       "(the proxy asks for a sign-in)"},
      {"untrusted certificate", [&] { tls_port_ = inspected.port(); },
       "(the certificate was not accepted)"},
  };
  for (const auto& c : cases) {
    feed_.silent = false;
    route_port_ = 0;
    tls_port_ = 0;
    through_proxy_ = false;
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    c.arrange();
    const IpcReply reply = check("stable-linux", false, 300);
    ASSERT_FALSE(reply.ok) << c.name;
    const std::string text = Json::parse(reply.body).get<std::string>();
    EXPECT_EQ(text.rfind(std::string("Could not reach the update server ") + c.cause + ": ", 0), 0U)
        << c.name << ": " << text;
  }
}

}  // namespace
}  // namespace tavelo::shell
