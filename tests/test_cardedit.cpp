// Cards of the synchronisation: a card from the server is edited, never rebuilt.
#include "sync/CardEdit.h"
#include "sync/SyncSettings.h"

#include <QTest>

namespace {

const QByteArray kServerCard =
    "BEGIN:VCARD\r\n"
    "VERSION:3.0\r\n"
    "UID:abc-123\r\n"
    "FN:Jan Novák\r\n"
    "N:Novák;Jan;;;\r\n"
    "TEL;TYPE=CELL:602 123 456\r\n"
    "EMAIL;TYPE=WORK:jan@example.cz\r\n"
    "ADR;TYPE=HOME:;;Dlouhá 5;Praha;;11000;Česko\r\n"
    "BDAY:1970-01-02\r\n"
    "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAgGBgcGBQgHBwcJCQgKDB\r\n"
    " QNDAsLDBkSEw8UHRofHh0aHBwgJC4nICIsIxwcKDcpLDAxNDQ0Hyc5PTgyPC4zNDL/\r\n"
    "IMPP;X-SERVICE-TYPE=ICQ:icq:111\r\n"
    "X-ICQ:111\r\n"
    "X-VLASTNI:něco\r\n"
    "END:VCARD\r\n";

vcard::Contact Person(const QString& jmeno, const QStringList& phones, const QString& email,
                      const QString& icq)
{
    vcard::Contact c;
    c.values.jmeno = jmeno;
    c.values.telefon = phones.value(0);
    c.furtherPhones = phones.mid(1);
    c.values.email = email;
    c.values.icq = icq;
    return c;
}

} // namespace

class TestCardEdit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void editKeepsWhatTheDirectoryDoesNotShow_data()
    {
        QTest::addColumn<QString>("jmeno");
        QTest::addColumn<QStringList>("phones");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("icq");
        QTest::addColumn<QStringList>("gone");
        QTest::addColumn<QStringList>("added");
        const QStringList phones{QStringLiteral("602 123 456")};
        QTest::newRow("unchanged") << QStringLiteral("Jan Novák") << phones
                                   << QStringLiteral("jan@example.cz") << QStringLiteral("111")
                                   << QStringList() << QStringList();
        QTest::newRow("name") << QStringLiteral("Jan Nový") << phones << QStringLiteral("jan@example.cz")
                              << QStringLiteral("111")
                              << QStringList{QStringLiteral("FN:Jan Novák"), QStringLiteral("N:Novák;Jan;;;")}
                              << QStringList{QStringLiteral("FN:Jan Nový"), QStringLiteral("N:Jan Nový;;;;")};
        QTest::newRow("a second number")
            << QStringLiteral("Jan Novák")
            << QStringList{QStringLiteral("602 123 456"), QStringLiteral("777 000 111")}
            << QStringLiteral("jan@example.cz") << QStringLiteral("111")
            << QStringList{QStringLiteral("TEL;TYPE=CELL:602 123 456")}
            << QStringList{QStringLiteral("TEL;TYPE=VOICE:602 123 456"),
                           QStringLiteral("TEL;TYPE=VOICE:777 000 111")};
        QTest::newRow("e-mail removed")
            << QStringLiteral("Jan Novák") << phones << QString() << QStringLiteral("111")
            << QStringList{QStringLiteral("EMAIL;TYPE=WORK:jan@example.cz")} << QStringList();
        QTest::newRow("ICQ in both forms")
            << QStringLiteral("Jan Novák") << phones << QStringLiteral("jan@example.cz")
            << QStringLiteral("222")
            << QStringList{QStringLiteral("IMPP;X-SERVICE-TYPE=ICQ:icq:111"), QStringLiteral("X-ICQ:111")}
            << QStringList{QStringLiteral("X-ICQ:222")};
    }

    void editKeepsWhatTheDirectoryDoesNotShow()
    {
        QFETCH(QString, jmeno);
        QFETCH(QStringList, phones);
        QFETCH(QString, email);
        QFETCH(QString, icq);
        QFETCH(QStringList, gone);
        QFETCH(QStringList, added);
        const QByteArray edited = synchro::EditCard(kServerCard, Person(jmeno, phones, email, icq));
        const QStringList before = QString::fromUtf8(kServerCard).split(QStringLiteral("\r\n"));
        const QStringList after = QString::fromUtf8(edited).split(QStringLiteral("\r\n"));
        for (const QString& line : before)
            QVERIFY2(after.contains(line) != gone.contains(line), qPrintable(line));
        for (const QString& line : added)
            QVERIFY2(after.contains(line), qPrintable(line));
        QCOMPARE(after.size(), before.size() - gone.size() + added.size());
        // Read back, the card gives what the directory holds.
        const vcard::ReadResult read = vcard::ReadVCards(edited);
        QCOMPARE(read.cards.size(), 1);
        QCOMPARE(read.cards.first().jmeno, jmeno);
        QCOMPARE(read.cards.first().phones, phones);
        QCOMPARE(read.cards.first().icq, icq);
        if (gone.isEmpty())
            QCOMPARE(edited, kServerCard);
    }

    void addressesTheProgramTalksTo_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<bool>("plainElsewhere");
        QTest::addColumn<QString>("url");
        QTest::newRow("no scheme is https") << QStringLiteral("dav.example.org/adresar/") << true << false
                                            << QStringLiteral("https://dav.example.org/adresar/");
        QTest::newRow("https") << QStringLiteral("https://dav.example.org") << true << false
                               << QStringLiteral("https://dav.example.org");
        QTest::newRow("plain here") << QStringLiteral("http://127.0.0.1:5232/") << true << false
                                    << QStringLiteral("http://127.0.0.1:5232/");
        QTest::newRow("plain localhost") << QStringLiteral("http://localhost/") << true << false
                                         << QStringLiteral("http://localhost/");
        QTest::newRow("plain elsewhere asks") << QStringLiteral("http://dav.example.org/") << false << true
                                              << QStringLiteral("http://dav.example.org/");
        QTest::newRow("a password in the address")
            << QStringLiteral("https://jan:tajne@dav.example.org/") << false << false << QString();
        QTest::newRow("another scheme") << QStringLiteral("ftp://dav.example.org/") << false << false << QString();
        QTest::newRow("empty") << QString() << false << false << QString();
    }

    void addressesTheProgramTalksTo()
    {
        QFETCH(QString, text);
        QFETCH(bool, usable);
        QFETCH(bool, plainElsewhere);
        QFETCH(QString, url);
        QUrl parsed;
        bool plain = true;
        QString why;
        QCOMPARE(synchro::UsableAddress(text, &parsed, &plain, &why), usable);
        QCOMPARE(plain, plainElsewhere);
        QCOMPARE(why.isEmpty(), usable);
        if (!url.isEmpty())
            QCOMPARE(parsed.toString(), url);
    }

    void newCardAndRowsOfACard()
    {
        ContactValues first;
        first.jmeno = QStringLiteral("Věra");
        first.telefon = QStringLiteral("602 000 000");
        ContactValues second = first;
        second.telefon = QStringLiteral("777 000 000");
        const QByteArray card = synchro::NewCard(synchro::PersonOf({first, second}), QStringLiteral("u-1"));
        QVERIFY(card.startsWith("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:u-1\r\n"));
        const vcard::ReadResult read = vcard::ReadVCards(card);
        QCOMPARE(synchro::CardRows(read.cards.first(), QString()).size(), 2);
        QCOMPARE(synchro::Fingerprint(synchro::CardRows(read.cards.first(), QString())),
                 synchro::Fingerprint({first, second}));
        // A card without a number is still a contact.
        const vcard::ReadResult bare =
            vcard::ReadVCards("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Bez čísla\r\nEND:VCARD\r\n");
        const QList<ContactValues> rows = synchro::CardRows(bare.cards.value(0), QString());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().jmeno, QStringLiteral("Bez čísla"));
        QVERIFY(rows.first().telefon.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCardEdit)
#include "test_cardedit.moc"
