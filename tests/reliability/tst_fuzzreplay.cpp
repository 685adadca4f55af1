// Replays the inputs kept for one fuzz target, its seeds and every input that ever made it
// fail, through the target's own checks in the ordinary build, so a fault a fuzzer found stays
// found. The target aborts on a broken check, which fails the test. Built once per target
// (RCD_FUZZ_SEEDS and RCD_FUZZ_REGRESSIONS name its input folders).

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTest>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

class TestFuzzReplay : public QObject {
    Q_OBJECT

    static QStringList inputs()
    {
        QStringList files;
        for (const QString &dir : {QStringLiteral(RCD_FUZZ_SEEDS), QStringLiteral(RCD_FUZZ_REGRESSIONS)}) {
            QDirIterator it(dir, QDir::Files);
            while (it.hasNext())
                files << it.next();
        }
        files.sort();
        return files;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!inputs().isEmpty(), RCD_FUZZ_SEEDS);
        if (LLVMFuzzerInitialize) {
            int argc = 0;
            char **argv = nullptr;
            LLVMFuzzerInitialize(&argc, &argv);
        }
    }

    void replay_data()
    {
        QTest::addColumn<QString>("path");
        for (const QString &path : inputs())
            QTest::newRow(qPrintable(QFileInfo(path).dir().dirName() + u'/' + QFileInfo(path).fileName())) << path;
    }

    void replay()
    {
        QFETCH(QString, path);
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        const QByteArray bytes = file.readAll();
        QCOMPARE(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size())), 0);
    }
};

QTEST_GUILESS_MAIN(TestFuzzReplay)
#include "tst_fuzzreplay.moc"
