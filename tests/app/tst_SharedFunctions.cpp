/*
 * Checks the shared helpers against fixed inputs: UUID strings, the machine kind worked out from a
 * power flag and battery percent, power status read from a sysfs-style folder tree, text eliding,
 * the path rules of AppPaths, and the masking of secrets in logged JSON, URLs and free text. Each
 * private slot is a separate Qt Test case, and each *_data slot feeds rows to the slot of the same
 * name. Within a slot, values masked by LoggableJson or LoggableUrl or passed to RememberSecret
 * are later masked by HideSecrets. The after-main case runs this same executable again as a child
 * process to see what it prints once main has returned.
 */
#include "TestRegistry.h"

#include "app/AppPaths.h"
#include "app/SharedFunctions.h"
#include "platform/PowerStatus.h"

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QJsonDocument>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <cstdlib>

class TestSharedFunctions : public QObject
{
    Q_OBJECT

    static void WriteFile(const QString& path, const QByteArray& text)
    {
        // QVERIFY inside a helper returns only from the helper, so a failed open records the
        // failure while the calling slot carries on.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

private slots:
    void UuidsHaveNoBracesAndDiffer()
    {
        // Makes 200 draws. Each one must be a 36-character, hyphenated UUID without braces, and no
        // value may come up twice.
        QSet<QString> seen;
        for (int i = 0; i < 200; ++i) {
            const QString id = CreateUuidString();
            QCOMPARE(id.size(), 36);
            QVERIFY(!id.contains('{') && !id.contains('}'));
            QVERIFY(!seen.contains(id));
            seen.insert(id);
        }
    }

    void MachineKind_data()
    {
        // Only the pair 128/255 gives the desktop text. The zero pair from a failed query, and
        // flag 128 with a real reading of 100, both give the laptop text.
        QTest::addColumn<int>("flag");
        QTest::addColumn<int>("percent");
        QTest::addColumn<QString>("kind");
        QTest::newRow("desktop, no battery") << 128 << 255 << "台式机";
        QTest::newRow("laptop on mains") << 8 << 97 << "笔记本";
        QTest::newRow("failed query") << 0 << 0 << "笔记本";
        QTest::newRow("no battery but a reading") << 128 << 100 << "笔记本";
    }
    void MachineKind()
    {
        QFETCH(int, flag);
        QFETCH(int, percent);
        QFETCH(QString, kind);
        QCOMPARE(MachineKindFrom(flag, percent), kind);
    }

    void PowerStatusFromSysfs()
    {
        // The root starts empty. A missing folder makes the query fail and still sets both outputs
        // to 0, overwriting the -1 seeds, so callers can rely on 0/0 after a failure.
        QTemporaryDir root;
        int flag = -1;
        int percent = -1;
        QVERIFY(!Platform::QueryPowerStatusFrom(root.path() + "/missing", &flag, &percent));
        QCOMPARE(flag, 0);
        QCOMPARE(percent, 0);

        // An AC entry whose type is Mains is enough for the query to succeed, and its flag and
        // percent map to the desktop text.
        QDir(root.path()).mkpath("AC");
        WriteFile(root.path() + "/AC/type", "Mains\n");
        QVERIFY(Platform::QueryPowerStatusFrom(root.path(), &flag, &percent));
        QCOMPARE(MachineKindFrom(flag, percent), QString("台式机"));

        // Adding BAT0 with present 1 and capacity 64 gives percent 64 and the laptop text. The
        // reader must cope with the trailing newline in each file.
        QDir(root.path()).mkpath("BAT0");
        WriteFile(root.path() + "/BAT0/type", "Battery\n");
        WriteFile(root.path() + "/BAT0/present", "1\n");
        WriteFile(root.path() + "/BAT0/capacity", "64\n");
        QVERIFY(Platform::QueryPowerStatusFrom(root.path(), &flag, &percent));
        QCOMPARE(percent, 64);
        QCOMPARE(MachineKindFrom(flag, percent), QString("笔记本"));
    }

    // Only checks that the returned name is not blank after trimming, whatever system runs the
    // test.
    void SystemVersionIsNamed() { QVERIFY(!GetWindowsVersionName().trimmed().isEmpty()); }

    void ElideText()
    {
        // The metrics come from the same QFont that ElideText gets, so the comparisons hold even
        // if the family is replaced by a fallback.
        const QFont font(QStringLiteral("Microsoft YaHei UI"), 12);
        const QFontMetrics metrics(font);
        const QString text = QStringLiteral("一节很长很长的课程名称 with latin text");
        const int full = metrics.horizontalAdvance(text);
        // With one pixel of slack the text comes back unchanged.
        QCOMPARE(::ElideText(font, text, full + 1), text);
        // Exactly as wide as the limit goes through eliding, which keeps a
        // fitting text unchanged.
        QCOMPARE(::ElideText(font, text, full), metrics.elidedText(text, Qt::ElideRight, full));
        // At half the width the result ends in U+2026 and measures no more than the limit. For
        // example, a full width of 400 allows at most 200.
        const QString shortened = ::ElideText(font, text, full / 2);
        QVERIFY(shortened.endsWith(QChar(0x2026)));
        QVERIFY(metrics.horizontalAdvance(shortened) <= full / 2);
    }

    void SafeNamesStayInTheirFolder_data()
    {
        // Each row is a hostile path part: the dot names, an empty string, a traversal, an
        // absolute path, backslashes and an embedded NUL.
        QTest::addColumn<QString>("part");
        QTest::newRow("parent") << "..";
        QTest::newRow("dot") << ".";
        QTest::newRow("empty") << "";
        QTest::newRow("traversal") << "../../../.config/autostart";
        QTest::newRow("absolute") << "/etc/passwd";
        QTest::newRow("backslash") << "..\\..\\x";
        QTest::newRow("nul") << QString("a") + QChar(0) + "b";
    }
    void SafeNamesStayInTheirFolder()
    {
        QFETCH(QString, part);
        // DataFolder ends in a slash, so appending avatar gives a folder directly under it.
        const QString folder = AppPaths::DataFolder() + "avatar";
        const QString name = AppPaths::SafeName(part);
        // Whatever the input, the safe name is not empty and has no slash, and when joined to the
        // folder it must resolve strictly inside it.
        QVERIFY(!name.isEmpty());
        QVERIFY(!name.contains('/'));
        QVERIFY(AppPaths::IsInside(folder, folder + "/" + name));
    }

    void IsInside()
    {
        // IsInside is strict. The folder itself, a .. escape, a sibling that only shares the
        // prefix (data without its final slash plus -evil), a relative path and empty arguments
        // all fail.
        const QString data = AppPaths::DataFolder();
        QVERIFY(AppPaths::IsInside(data, data + "courlist/a.png"));
        QVERIFY(!AppPaths::IsInside(data, data));
        QVERIFY(!AppPaths::IsInside(data, data + "../elsewhere"));
        QVERIFY(!AppPaths::IsInside(data, data.chopped(1) + "-evil/x"));
        QVERIFY(!AppPaths::IsInside(data, "courlist/a.png"));
        QVERIFY(!AppPaths::IsInside(data, ""));
        QVERIFY(!AppPaths::IsInside("", "/tmp/x"));
    }

    void LoggedRepliesHideSecrets_data()
    {
        // The expected text has the keys in sorted order (Token, name, roomPwd). Every key that
        // names a secret has its whole value replaced by "***", whatever the key's case or the
        // value's type, arrays and objects included. Null and empty values are left as they are.
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("logged");
        QTest::newRow("key reply") << QByteArray(R"({"appId":"app","channelKey":"k-1"})")
                                   << QByteArray(R"({"appId":"app","channelKey":"***"})");
        QTest::newRow("nested, any case, any type")
            << QByteArray(R"({"data":[{"roomPwd":"1","Token":7,"name":"x"}],"secret":{"a":"b"}})")
            << QByteArray(R"({"data":[{"Token":"***","name":"x","roomPwd":"***"}],"secret":"***"})");
        QTest::newRow("absent values stay") << QByteArray(R"(["x",{"password":"","apiKey":null}])")
                                            << QByteArray(R"(["x",{"apiKey":null,"password":""}])");
        // relays is masked whole, so its urls, username and credential never reach the text.
        QTest::newRow("relays whole") << QByteArray(
            R"({"relays":[{"urls":["turns:h:443"],"username":"1700:58","credential":"c/+="}]})")
                                      << QByteArray(R"({"relays":"***"})");
        // Keys with dots or underscores count as well: rtc.ice_servers is masked while user_name
        // is kept.
        QTest::newRow("credential, ice servers")
            << QByteArray(R"({"credential":"c-2","rtc.ice_servers":{"iceServers":[]},"user_name":"u"})")
            << QByteArray(R"({"credential":"***","rtc.ice_servers":"***","user_name":"u"})");
    }
    void LoggedRepliesHideSecrets()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, logged);
        // LoggableJson returns compact text, which must match the expected bytes exactly after
        // UTF-8 decoding.
        QCOMPARE(LoggableJson(QJsonDocument::fromJson(reply)), QString::fromUtf8(logged));
    }

    // What was hidden once stays hidden in any text, encoded for an
    // address too; so do the user name and password of any address.
    void HiddenValuesStayHiddenEverywhere()
    {
        // The username and credential masked here, and the token taken from the URL's query, are
        // then found by HideSecrets both plain and percent-encoded (1700%3A58, c%2F%2B%3Dx) and as
        // the decoded token tk-9+1. Although 57 is remembered, the expected text keeps uid 57
        // visible.
        LoggableJson(QJsonDocument::fromJson(R"({"relays":[{"username":"1700:58","credential":"c/+=x"}]})"));
        LoggableUrl(QStringLiteral("http://h/a?token=tk-9%2B1&id=57"));
        RememberSecret(QStringLiteral("57"));
        QCOMPARE(HideSecrets("relay 1700:58 c/+=x, turn://1700%3A58:c%2F%2B%3Dx@h tk-9+1 uid 57"),
            QString("relay *** ***, turn://***@h *** uid 57"));
        // The user:password part of a turn: address becomes *** before @h. Text such as Debug:
        // followed by a space, or mail@h with no scheme, stays as it is.
        QCOMPARE(HideSecrets("turn:u:p@h:3478 Debug: at mail@h"), QString("turn:***@h:3478 Debug: at mail@h"));
        // For a turns: URL the credentials are masked while the host, port and query are kept.
        QCOMPARE(
            LoggableUrl(QStringLiteral("turns://u:p@h:443?transport=tcp")), QString("turns://***@h:443?transport=tcp"));
        // Past the bound the oldest are forgotten, not the shortest: a
        // password typed now outlives the long keys of earlier lessons.
        for (int i = 0; i < 300; ++i)
            RememberSecret(QStringLiteral("an-older-lessons-long-key-%1").arg(i));
        // Written after 300 long keys and followed by 20 more. The expected text needs both this
        // password and the newest key masked.
        RememberSecret(QStringLiteral("pw-7e1"));
        for (int i = 0; i < 20; ++i)
            RememberSecret(QStringLiteral("a-later-lessons-long-key-%1").arg(i));
        QCOMPARE(HideSecrets("typed pw-7e1, then a-later-lessons-long-key-19"), QString("typed ***, then ***"));
    }

    // The store lives while the process's main holds it. A message after
    // that (a library's at the process's end) shows no secret: nothing can
    // tell it free of them any more, so it is withheld whole. The process
    // here, run again, says such a message past its main.
    void AfterTheStoreEndedAMessageIsWithheld()
    {
        // In the child, where the variable is set, the slot remembers the secret, checks that
        // masking works while main runs, and registers an exit handler. It then returns so that
        // the run finishes normally.
        const QString secret = QStringLiteral("pw-after-the-end-4c1");
        if (qEnvironmentVariableIsSet("PLOVIX_SAY_AFTER_MAIN")) {
            RememberSecret(secret);
            QCOMPARE(HideSecrets("typed " + secret), QString("typed ***"));
            // std::atexit handlers run after main returns. The expected line is "after main: ***",
            // with the whole message withheld and not just the secret and the turn credentials.
            std::atexit([] {
                std::fprintf(stderr, "after main: %s\n",
                    qPrintable(HideSecrets(QStringLiteral("typed pw-after-the-end-4c1 at turn:u:p@h"))));
            });
            return;
        }
        // In the parent, runs this executable again with only this slot selected, adding the
        // variable to a copy of the system environment.
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PLOVIX_SAY_AFTER_MAIN", "1");
        child.setProcessEnvironment(environment);
        child.start(
            QCoreApplication::applicationFilePath(), { "TestSharedFunctions", "AfterTheStoreEndedAMessageIsWithheld" });
        // Waits up to a minute. Exit code 0 means the child's own checks passed too.
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);
        // Both streams are joined, because the exit handler writes to stderr while the test report
        // goes to stdout. The joined text is shown if the next check fails.
        const QString said = QString::fromUtf8(child.readAllStandardError() + child.readAllStandardOutput());
        QVERIFY2(said.contains("after main: ***"), qPrintable(said));
        QVERIFY(!said.contains(secret) && !said.contains("u:p@"));
    }

    void UrlFileNames()
    {
        // UrlFileName takes the last path segment, percent-decodes it and ignores the query. A
        // trailing slash gives an empty name, and an encoded .. becomes _.
        QCOMPARE(AppPaths::UrlFileName(QString("https://h/p/a%20b.png?x=1&y=2")), QString("a b.png"));
        QCOMPARE(AppPaths::UrlFileName(QString("https://h/p/")), QString());
        QCOMPARE(AppPaths::UrlFileName(QString("https://h/p/%2e%2e")), QString("_"));
        // Encoded slashes are decoded inside one segment. The result must still have no slash,
        // must not be .., and must not be empty; its exact text is not fixed.
        const QString encoded = AppPaths::UrlFileName(QString("https://h/p/..%2F..%2Fx"));
        QVERIFY(!encoded.contains('/') && encoded != ".." && !encoded.isEmpty());
    }

    void DataFolderIsOurOwn()
    {
        // The folder must end in the program's own folder plus a slash and lie under
        // XDG_DATA_HOME, never inside an applications folder.
        const QString data = AppPaths::DataFolder();
        QVERIFY(data.endsWith("/Plovix/"));
        QVERIFY(data.startsWith(qEnvironmentVariable("XDG_DATA_HOME")));
        QVERIFY(!data.contains("/applications/"));
    }
};

PLOVIX_TEST(TestSharedFunctions)
#include "tst_SharedFunctions.moc"
